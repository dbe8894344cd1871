// The driver selection dialog's logic against three stand-in adapters and a private settings store.
#include "DriverDialogTestSupport.h"

#include "engine/core/DriverForm.h"
#include "engine/core/DriverSettings.h"

#include <filesystem>

using namespace qx;

namespace {

class DriverFormTest : public ::testing::Test {
protected:
    void store(const std::string& key, const std::string& value) { DriverSettings::write("test", key, value); }
    bool storeExists() const { return std::filesystem::exists(config.settings()); }
    // The lines of the settings file after its section header.
    std::vector<std::string> storedLines() const
    {
        std::vector<std::string> lines = coretest::readLines(config.settings());
        // The first line is the section header, so it is dropped before the key lines are
        // compared.
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }

    coretest::WorkFolder work;
    coretest::ConfigHome config{work.file("config")};
    coretest::ThreeAdapters adapters;
    DriverForm form{adapters};
};

using Items = std::vector<std::string>;
using Data = std::vector<int32_t>;

TEST_F(DriverFormTest, WithNothingStoredTheFirstAdapterHardwareAndModeOneAreChosen)
{
    form.Form_Load();
    EXPECT_EQ(form.Combo1(DriverForm::ADAPTERS).items, (Items{"Primary Display", "Second Card", "Third Card"}));
    EXPECT_EQ(form.Combo1(DriverForm::ADAPTERS).ListIndex, 0);
    EXPECT_EQ(form.Combo1(DriverForm::DEVICE_TYPES).items, (Items{"HAL (Hardware)", "REF (Software)"}));
    EXPECT_EQ(form.Combo1(DriverForm::DEVICE_TYPES).ListIndex, 0);
    EXPECT_TRUE(form.Check1());
    EXPECT_TRUE(form.UseHardwareTL());
    // Modes narrower than 640 or lower than 400 are not listed; the item data is the mode number.
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).items, (Items{"640x480x32", "800x600x16", "1024x768x32"}));
    // On adapter 0, mode 2 (512 wide) and modes 0 and 5 (320x200, 640x350) are filtered out; modes
    // 1, 3 and 4 remain, giving X8R8G8B8 as x32 and R5G6B5 as x16.
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).itemData, (Data{1, 3, 4}));
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).ListIndex, 0);
    EXPECT_EQ(form.SelectedMode().Width, 640);
    EXPECT_EQ(form.ModeList().size(), 7u);
    EXPECT_EQ(form.Tag(), "");
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(storeExists()) << "loading writes nothing";
}

TEST_F(DriverFormTest, TheStoredModeNumberPicksTheEntryWithThatItemData)
{
    struct Case {
        const char* stored;
        int32_t listIndex;
        int32_t width, height, format; // written by OK without touching anything
    };
    // Stored 1 maps to item 0, 640x480 X8R8G8B8, which writes Format 22; 3 maps to 800x600 R5G6B5,
    // Format 23. Filtered numbers (0, 2, 5), absent ones (99, -4) and text select nothing, and OK
    // then writes zeros.
    for (const Case& c : {Case{"1", 0, 640, 480, 22}, Case{"3", 1, 800, 600, 23}, Case{"4", 2, 1024, 768, 22},
                          Case{"2", -1, 0, 0, 0}, Case{"0", -1, 0, 0, 0}, Case{"5", -1, 0, 0, 0},
                          Case{"99", -1, 0, 0, 0}, Case{"-4", -1, 0, 0, 0}, Case{"mode", -1, 0, 0, 0}}) {
        // The previous case's OK wrote every key, so the store is cleared to leave VideoMode as
        // the only input.
        std::filesystem::remove(config.settings());
        store("VideoMode", c.stored);
        DriverForm f(adapters);
        f.Form_Load();
        EXPECT_EQ(f.Combo1(DriverForm::VIDEO_MODES).ListIndex, c.listIndex) << c.stored;
        f.Command1_Click(DriverForm::OK);
        EXPECT_EQ(DriverSettings::read("Width", ""), std::to_string(c.width)) << c.stored;
        EXPECT_EQ(DriverSettings::read("Height", ""), std::to_string(c.height)) << c.stored;
        EXPECT_EQ(DriverSettings::read("Format", ""), std::to_string(c.format)) << c.stored;
    }
}

TEST_F(DriverFormTest, OkWritesTheChoiceInItsOrder)
{
    form.Form_Load();
    form.SelectListItem(DriverForm::ADAPTERS, 1);
    form.SelectListItem(DriverForm::DEVICE_TYPES, 1);
    form.SetCheck(false);
    // On adapter 1, item 2 is mode number 2, 640x400 X1R5G5B5; the expected lines show this writes
    // Format 24.
    form.SelectListItem(DriverForm::VIDEO_MODES, 2);
    // Changing selections writes nothing; only OK stores.
    EXPECT_FALSE(storeExists());
    form.Command1_Click(DriverForm::OK);
    EXPECT_EQ(form.Tag(), "OK");
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(storedLines(), (Items{"VideoMode=2", "Direct3D=1", "Adapter=1", "T&L=0", "Width=640", "Height=400",
                                    "Format=24"}));
}

TEST_F(DriverFormTest, CancelWritesNothing)
{
    form.Form_Load();
    form.SelectListItem(DriverForm::DEVICE_TYPES, 1);
    form.Command1_Click(DriverForm::CANCEL);
    EXPECT_EQ(form.Tag(), "");
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(storeExists());
}

TEST_F(DriverFormTest, AnotherAdapterRefillsTheModesAndPassesOverUnreadableOnes)
{
    form.Form_Load();
    // All three of adapter 1's modes stay listed: 640x400 is kept because the limits reject only
    // widths below 640 and heights below 400.
    form.SelectListItem(DriverForm::ADAPTERS, 1);
    EXPECT_EQ(form.SelectedAdapter(), 1);
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).items, (Items{"1280x1024x32", "1600x1200x32", "640x400x16"}));
    // Mode number 1 stays the choice, now on this adapter.
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).ListIndex, 1);
    EXPECT_EQ(form.SelectedMode().Width, 1600);
    // Adapter 2's mode 1 throws on reading and is skipped, so the item data becomes {0, 2}. Mode
    // number 1 is no longer present, which leaves nothing selected.
    form.SelectListItem(DriverForm::ADAPTERS, 2);
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).items, (Items{"800x600x32", "1024x768x16"}));
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).itemData, (Data{0, 2}));
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).ListIndex, -1);
    EXPECT_EQ(form.ModeList().size(), 4u);
}

TEST_F(DriverFormTest, AStoredAdapterOrDeviceTypeBeyondTheListsSelectsTheFirstEntry)
{
    struct Case {
        const char* adapter;
        const char* deviceType;
    };
    // Each case puts both stored values outside the lists: just past the ends (3 of 3 adapters, 2
    // of 2 types), far beyond them, negative, or text too large for a 32-bit number. Loading must
    // not throw in any of these cases.
    for (const Case& c : {Case{"3", "2"}, Case{"7", "5"}, Case{"-1", "-1"}, Case{"99999999999", "1e12"}}) {
        std::filesystem::remove(config.settings());
        store("Adapter", c.adapter);
        store("Direct3D", c.deviceType);
        DriverForm f(adapters);
        ASSERT_NO_THROW(f.Form_Load()) << c.adapter;
        EXPECT_EQ(f.Combo1(DriverForm::ADAPTERS).ListIndex, 0) << c.adapter;
        EXPECT_EQ(f.Combo1(DriverForm::DEVICE_TYPES).ListIndex, 0) << c.deviceType;
        // VideoMode is not stored, so mode number 1 is chosen, which is item 0 on adapter 0.
        EXPECT_EQ(f.Combo1(DriverForm::VIDEO_MODES).ListIndex, 0) << c.adapter;
        // OK repairs the stored choice.
        f.Command1_Click(DriverForm::OK);
        EXPECT_EQ(DriverSettings::read("Adapter", ""), "0") << c.adapter;
        EXPECT_EQ(DriverSettings::read("Direct3D", ""), "0") << c.deviceType;
    }
}

TEST_F(DriverFormTest, TheStoredChoiceIsShown)
{
    store("Adapter", "2");
    store("Direct3D", "1");
    store("VideoMode", "2");
    form.Form_Load();
    EXPECT_EQ(form.Combo1(DriverForm::ADAPTERS).ListIndex, 2);
    EXPECT_EQ(form.Combo1(DriverForm::DEVICE_TYPES).ListIndex, 1);
    // On adapter 2, stored mode 2 has item data 2 at index 1, so 1024x768 is selected.
    EXPECT_EQ(form.Combo1(DriverForm::VIDEO_MODES).ListIndex, 1);
    EXPECT_EQ(form.SelectedMode().Width, 1024);
}

TEST_F(DriverFormTest, TheStoredTransformAndLightingChoiceTicksTheBox)
{
    // "-1", "True" and "1" tick the box; "0", "false" and "no" leave it clear.
    for (const auto& [stored, ticked] : std::vector<std::pair<std::string, bool>>{
             {"-1", true}, {"0", false}, {"True", true}, {"false", false}, {"1", true}, {"no", false}}) {
        store("T&L", stored);
        DriverForm f(adapters);
        f.Form_Load();
        EXPECT_EQ(f.Check1(), ticked) << stored;
        EXPECT_EQ(f.UseHardwareTL(), ticked) << stored;
    }
}

TEST_F(DriverFormTest, WhatTheListsDoNotHoldIsRefused)
{
    form.Form_Load();
    // There are three adapters (0 to 2), no entry at -1, no combo numbered 3 and no button
    // numbered 2. Each refused call leaves the form visible and writes nothing.
    EXPECT_THROW(form.SelectListItem(DriverForm::ADAPTERS, 3), Error);
    EXPECT_THROW(form.SelectListItem(DriverForm::VIDEO_MODES, -1), Error);
    EXPECT_THROW(form.SelectListItem(3, 0), Error);
    EXPECT_THROW(form.Command1_Click(2), Error);
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(storeExists());
}

TEST_F(DriverFormTest, AStoreThatCannotBeWrittenFailsTheOk)
{
    coretest::writeText(work.file("blocked"), "a file where the folder should be");
    // A regular file sits where the config folder must be created, so OK's write fails; this
    // ConfigHome overrides the fixture's until the test ends.
    coretest::ConfigHome blocked(work.file("blocked"));
    form.Form_Load();
    EXPECT_THROW(form.Command1_Click(DriverForm::OK), Error);
}

} // namespace
