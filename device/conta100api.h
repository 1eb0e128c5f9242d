#pragma once

// The C interface of the ContA100 reader controller library: four functions with C linkage,
// 32-bit integer arguments and results, __stdcall on 32-bit Windows. The vendor's library and
// the simulated bus (device/sim) both export exactly these; the station binds them at run time
// (ContA100Library), so this header only fixes their types.

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define CONTA_CALL __stdcall
#else
#define CONTA_CALL
#endif

#if defined(_WIN32)
#define CONTA_EXPORT __declspec(dllexport)
#else
#define CONTA_EXPORT __attribute__((visibility("default")))
#endif

using ContA_OpenPortFn = int32_t(CONTA_CALL*)(int32_t port, int32_t baudRate);
using ContA_ReadFn = int32_t(CONTA_CALL*)(int32_t reader, char* cardBuffer);
using ContA_DeleteFn = int32_t(CONTA_CALL*)(int32_t reader);
using ContA_RelayFn = int32_t(CONTA_CALL*)(int32_t reader, int32_t relay);
