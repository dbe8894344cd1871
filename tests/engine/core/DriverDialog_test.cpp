// Showing the driver dialog: headless it is not shown and writes nothing; a client's handler shows it.
#include "DriverDialogTestSupport.h"

#include "engine/core/DriverDialog.h"
#include "engine/core/DriverSettings.h"
#include "engine/core/Quillmaren8.h"

#include <filesystem>
#include <memory>

using namespace qx;

namespace {

// Members are built in declaration order, so the work folder exists before config points
// XDG_CONFIG_HOME into it; every DriverSettings read and write in these tests then lands in
// work/config and never in the user's store.
class DriverDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_shared<Quillmaren8>();
        engine->SetDebugFile(work.file("log.txt"));
    }
    void TearDown() override
    {
        // Handlers set in the tests capture test locals by reference; clearing the handler keeps a
        // later test from calling a lambda whose captures are gone.
        DriverDialog::setHandler(nullptr);
        engine.reset();
    }
    std::vector<std::string> log() const { return coretest::logTexts(work.file("log.txt")); }

    coretest::WorkFolder work;
    coretest::ConfigHome config{work.file("config")};
    std::shared_ptr<Quillmaren8> engine;
};

TEST_F(DriverDialogTest, WithoutADisplayNothingIsShownOrWritten)
{
    struct Case {
        const char* headless;
        const char* display;
    };
    // Each case counts as no display: a headless flag of "1" with a display set, "1" or "0" with
    // no display, and no flag with an empty display.
    for (const Case& c : {Case{"1", ":0"}, Case{"1", nullptr}, Case{"0", nullptr}, Case{nullptr, ""}}) {
        coretest::ScopedEnv headless("QX_HEADLESS", c.headless);
        coretest::ScopedEnv display("DISPLAY", c.display);
        // Removing the log before each case leaves only that case's two lines to compare.
        std::filesystem::remove(work.file("log.txt"));
        EXPECT_FALSE(engine->ShowDriverDialog());
        EXPECT_EQ(log(), (std::vector<std::string>{"DEVICE INIT : Show Driver Dialog",
                                                   "DEVICE INIT : Driver Dialog not shown : no display"}));
    }
    // Not even the config folder is created, so no case reached the settings store.
    EXPECT_FALSE(std::filesystem::exists(work.file("config")));
}

TEST_F(DriverDialogTest, AHandlerShowsTheLoadedFormAndOkAnswersTrue)
{
    int shown = 0;
    // The handler stands in for showing the window and gets the loaded form, so these checks see
    // the state that Form_Load left. An ASSERT failure returns from the lambda before the OK
    // click, and ShowDriverDialog then answers false.
    DriverDialog::setHandler([&](DriverForm& form) {
        ++shown;
        EXPECT_EQ(form.Combo1(DriverForm::ADAPTERS).items.size(), 1u);
        EXPECT_EQ(form.Combo1(DriverForm::ADAPTERS).ListIndex, 0);
        EXPECT_EQ(form.SelectedVideoMode(), 1);
        ASSERT_GE(form.Combo1(DriverForm::VIDEO_MODES).ListIndex, 0);
        form.SelectListItem(DriverForm::DEVICE_TYPES, 1);
        form.Command1_Click(DriverForm::OK);
    });
    EXPECT_TRUE(engine->ShowDriverDialog());
    EXPECT_EQ(shown, 1);
    // Direct3D is 1 because the handler picked REF; T&L is -1 because the box starts ticked with
    // nothing stored.
    EXPECT_EQ(DriverSettings::read("Direct3D", ""), "1");
    EXPECT_EQ(DriverSettings::read("VideoMode", ""), "1");
    EXPECT_EQ(DriverSettings::read("T&L", ""), "-1");
    EXPECT_NE(DriverSettings::read("Width", "0"), "0");
    EXPECT_EQ(log().front(), "DEVICE INIT : Show Driver Dialog");
}

TEST_F(DriverDialogTest, CancelOrAClosedDialogAnswersFalseAndWritesNothing)
{
    for (bool pressCancel : {true, false}) {
        // Pressing Cancel and returning without any click are both expected to answer false;
        // unticking the box makes a write detectable if either path saved the form.
        DriverDialog::setHandler([&](DriverForm& form) {
            form.SetCheck(false);
            if (pressCancel) form.Command1_Click(DriverForm::CANCEL);
        });
        EXPECT_FALSE(engine->ShowDriverDialog()) << pressCancel;
    }
    EXPECT_FALSE(std::filesystem::exists(config.settings()));
}

TEST_F(DriverDialogTest, EachShowingReadsTheStoreAfresh)
{
    // Adapter 4 is beyond any list, and T&L 0 makes the first showing start unticked.
    DriverSettings::write("test", "Adapter", "4");
    DriverSettings::write("test", "T&L", "0");
    std::vector<bool> ticks;
    DriverDialog::setHandler([&](DriverForm& form) {
        // An adapter that is not present any more: the dialog still opens, on the first one.
        EXPECT_EQ(form.Combo1(DriverForm::ADAPTERS).ListIndex, 0);
        ticks.push_back(form.Check1());
        form.SetCheck(true);
        form.Command1_Click(DriverForm::OK);
    });
    EXPECT_TRUE(engine->ShowDriverDialog());
    EXPECT_TRUE(engine->ShowDriverDialog());
    // The second showing starts ticked only because it reloads the -1 written by the first OK
    // rather than reusing the earlier form.
    EXPECT_EQ(ticks, (std::vector<bool>{false, true}));
    EXPECT_EQ(DriverSettings::read("Adapter", ""), "0");
}

TEST_F(DriverDialogTest, AFailureInTheHandlerReachesTheCaller)
{
    // Index 5 is outside the adapter list, so SelectListItem throws; the Error must pass through
    // ShowDriverDialog without a write.
    DriverDialog::setHandler([](DriverForm& form) { form.SelectListItem(DriverForm::ADAPTERS, 5); });
    EXPECT_THROW(engine->ShowDriverDialog(), Error);
    EXPECT_FALSE(std::filesystem::exists(config.settings()));
}

} // namespace
