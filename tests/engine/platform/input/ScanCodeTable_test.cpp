// The table from X11 key codes to scan codes, block by block.
#include "engine/core/InputEngine8.h"
#include "engine/platform/input/ScanCodeTable.h"

#include <gtest/gtest.h>

#include <set>

using qx::ScanCodeTable::FromX11KeyCode;

namespace {

TEST(ScanCodeTable, TheMainBlockKeepsTheKernelNumbers)
{
    // Throughout this block an X11 key code is the kernel key number plus 8, so code 9 gives scan
    // code 1.
    for (uint32_t evdev = 1; evdev <= 83; ++evdev) EXPECT_EQ(FromX11KeyCode(evdev + 8), evdev) << evdev;
}

TEST(ScanCodeTable, NamedKeysOfTheMainBlock)
{
    struct Case {
        uint32_t x11;
        int32_t scan;
    };
    // Codes 94 to 96 lie past the range the offset check above covers, so they are checked here by
    // name.
    const Case cases[] = {
        {9, qx::QX_KEY_ESCAPE}, {10, qx::QX_KEY_1},       {24, qx::QX_KEY_Q},         {37, qx::QX_KEY_LEFTCONTROL},
        {50, qx::QX_KEY_LEFTSHIFT}, {62, qx::QX_KEY_RIGHTSHIFT}, {64, qx::QX_KEY_ALT_LEFT}, {65, qx::QX_KEY_SPACE},
        {66, qx::QX_KEY_CAPSLOCK}, {67, qx::QX_KEY_F1},   {76, qx::QX_KEY_F10},       {77, qx::QX_KEY_NUMLOCK},
        {91, qx::QX_KEY_NUMPADPERIOD}, {94, qx::QX_KEY_OEM_102}, {95, qx::QX_KEY_F11}, {96, qx::QX_KEY_F12},
    };
    for (const Case& c : cases) EXPECT_EQ(FromX11KeyCode(c.x11), c.scan) << c.x11;
}

TEST(ScanCodeTable, ExtendedKeysNeedTheTable)
{
    struct Case {
        uint32_t x11;
        int32_t scan;
    };
    // These scan codes do not follow from subtracting 8. For example, 112 gives PAGEUP, which is
    // 201 rather than 104.
    const Case cases[] = {
        {104, qx::QX_KEY_NUMPADENTER}, {105, qx::QX_KEY_RCONTROL},  {106, qx::QX_KEY_NUMPADSLASH},
        {107, qx::QX_KEY_SYSRQ},       {108, qx::QX_KEY_ALT_RIGHT}, {110, qx::QX_KEY_HOME},
        {111, qx::QX_KEY_UP},          {112, qx::QX_KEY_PAGEUP},    {113, qx::QX_KEY_LEFT},
        {114, qx::QX_KEY_RIGHT},       {115, qx::QX_KEY_END},       {116, qx::QX_KEY_DOWN},
        {117, qx::QX_KEY_PAGEDOWN},    {118, qx::QX_KEY_INSERT},    {119, qx::QX_KEY_DELETE},
        {121, qx::QX_KEY_MUTE},        {122, qx::QX_KEY_VOLUMEDOWN}, {123, qx::QX_KEY_VOLUMEUP},
        {125, qx::QX_KEY_NUMPADEQUALS}, {127, qx::QX_KEY_PAUSE},    {133, qx::QX_KEY_LEFTWINDOWS},
        {134, qx::QX_KEY_RWIN},        {135, qx::QX_KEY_APPS},      {191, qx::QX_KEY_F13},
        {193, qx::QX_KEY_F15},         {171, qx::QX_KEY_NEXTTRACK}, {173, qx::QX_KEY_PREVTRACK},
    };
    for (const Case& c : cases) EXPECT_EQ(FromX11KeyCode(c.x11), c.scan) << c.x11;
}

TEST(ScanCodeTable, CodesWithoutAKeyGiveZero)
{
    // Code 92 lies inside the main block but has no key; codes of 256 and above also give zero.
    for (uint32_t code : {0u, 1u, 7u, 92u, 255u, 256u, 100000u}) EXPECT_EQ(FromX11KeyCode(code), 0) << code;
}

TEST(ScanCodeTable, NoTwoKeysShareAScanCode)
{
    // A set of uint8_t is used because FromX11KeyCode returns a single byte.
    std::set<uint8_t> seen;
    for (uint32_t code = 0; code < 256; ++code) {
        const uint8_t scan = FromX11KeyCode(code);
        // Zero means no key, and many codes share it, so it is left out of the uniqueness check.
        if (scan == 0) continue;
        EXPECT_TRUE(seen.insert(scan).second) << "scan code " << int{scan} << " twice, at " << code;
    }
    // More than 130 distinct scan codes must be mapped among the 256 X11 codes.
    EXPECT_GT(seen.size(), 130u);
}

} // namespace
