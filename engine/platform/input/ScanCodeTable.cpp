// The one table from X11 key codes to the keyboard scan codes the engine reports.
#include "engine/platform/input/ScanCodeTable.h"

#include <array>

namespace qx::ScanCodeTable {

namespace {

// X11 key codes are the kernel's evdev codes plus 8.
constexpr uint32_t kEvdevOffset = 8;

struct Extended {
    uint16_t evdev;
    uint8_t scan;
};

// Keys outside the main block, whose scan codes differ from their evdev codes.
constexpr Extended kExtended[] = {
    {85, 148},  // Zenkaku/Hankaku -> Kanji
    {86, 86},   // the key left of Z on 102-key boards
    {87, 87},   {88, 88}, // F11, F12
    {89, 115},  // Ro -> ABNT_C1
    {92, 121},  // Henkan -> Convert
    {93, 112},  // Katakana/Hiragana -> Kana
    {94, 123},  // Muhenkan -> NoConvert
    {96, 156},  // keypad Enter
    {97, 157},  // right Ctrl
    {98, 181},  // keypad /
    {99, 183},  // SysRq
    {100, 184}, // right Alt
    {102, 199}, // Home
    {103, 200}, // Up
    {104, 201}, // Page Up
    {105, 203}, // Left
    {106, 205}, // Right
    {107, 207}, // End
    {108, 208}, // Down
    {109, 209}, // Page Down
    {110, 210}, // Insert
    {111, 211}, // Delete
    {113, 160}, // Mute
    {114, 174}, // Volume down
    {115, 176}, // Volume up
    {116, 222}, // Power
    {117, 141}, // keypad =
    {119, 197}, // Pause
    {121, 179}, // keypad ,
    {124, 125}, // Yen
    {125, 219}, // left Windows
    {126, 220}, // right Windows
    {127, 221}, // Menu (Apps)
    {140, 161}, // Calculator
    {142, 223}, // Sleep
    {143, 227}, // Wake
    {155, 236}, // Mail
    {156, 230}, // Bookmarks -> web favourites
    {157, 235}, // My computer
    {158, 234}, // web back
    {159, 233}, // web forward
    {163, 153}, // next track
    {164, 162}, // play/pause
    {165, 144}, // previous track
    {166, 164}, // media stop
    {172, 178}, // web home
    {173, 231}, // web refresh
    {183, 100}, // F13
    {184, 101}, // F14
    {185, 102}, // F15
    {217, 229}, // web search
    {226, 237}, // media select
};

constexpr std::array<uint8_t, 256> buildTable()
{
    std::array<uint8_t, 256> table{};
    // The main block (Escape to keypad .) has the same numbers in both code sets.
    for (uint32_t evdev = 1; evdev <= 83; ++evdev) table[evdev + kEvdevOffset] = static_cast<uint8_t>(evdev);
    for (const Extended& e : kExtended) {
        if (e.evdev + kEvdevOffset < table.size()) table[e.evdev + kEvdevOffset] = e.scan;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kTable = buildTable();

} // namespace

uint8_t FromX11KeyCode(uint32_t keycode)
{
    return keycode < kTable.size() ? kTable[keycode] : 0;
}

} // namespace qx::ScanCodeTable
