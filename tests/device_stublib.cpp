// Stand-ins for a broken or unusual reader controller library, built twice:
// - without STUB_ALL_CALLS: only ContA_OpenPort and ContA_Read, as a library that lacks calls;
// - with it: all four calls, with a ContA_Read that fills the whole 101-byte buffer and writes
//   no NUL, which a library may do for a card number of full length.

#include "conta100api.h"

#include <cstring>

extern "C" {

CONTA_EXPORT int32_t CONTA_CALL ContA_OpenPort(int32_t, int32_t) { return 0; }

CONTA_EXPORT int32_t CONTA_CALL ContA_Read(int32_t, char* cardBuffer)
{
    std::memset(cardBuffer, '9', 101);
    return 0;
}

#ifdef STUB_ALL_CALLS
CONTA_EXPORT int32_t CONTA_CALL ContA_Delete(int32_t) { return 0; }
CONTA_EXPORT int32_t CONTA_CALL ContA_Relay(int32_t, int32_t) { return 0; }
#endif
}
