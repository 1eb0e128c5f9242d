// The 32-bit Windows ContA100.dll as the station's Windows binding meets it: loaded at run time,
// the four calls found under their plain names and called as __stdcall. Built and run under
// Wine by scripts/osdp-windows only; no COM port is needed for these results.

#include <conta100api.h>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

template <typename Function> Function find(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

} // namespace

TEST(OsdpWindowsLibrary, FourStdcallExportsAnswerWithoutAPort)
{
    HMODULE library = LoadLibraryA(OSDP_DLL_PATH);
    ASSERT_NE(library, nullptr) << "error " << GetLastError();
    const auto openPort = find<ContA_OpenPortFn>(library, "ContA_OpenPort");
    const auto read = find<ContA_ReadFn>(library, "ContA_Read");
    const auto remove = find<ContA_DeleteFn>(library, "ContA_Delete");
    const auto relay = find<ContA_RelayFn>(library, "ContA_Relay");
    ASSERT_TRUE(openPort && read && remove && relay);

    char buffer[101] {};
    EXPECT_EQ(read(1, buffer), 1) << "port not open";
    EXPECT_EQ(remove(1), 1);
    EXPECT_EQ(relay(1, 0), 1);
    EXPECT_EQ(openPort(0, 9600), 2);
    EXPECT_EQ(openPort(1, 1234), 3);
    EXPECT_EQ(openPort(200, 9600), 6) << "COM200 does not exist";
}
