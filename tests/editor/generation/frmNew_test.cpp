// The new-terrain dialog under QTest: defaults, silent corrections, enabling rules, refusals that
// leave everything as it was, a full OK run, and the height-map preview.
#include "GenerationTestSupport.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/terrain/HeightMapImage.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/frmNew.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Resets both modules' defaults, hands NewMapPipeline a RecordingEngine so the calls of a run land
// in engine->calls, and collects every message the dialog shows into messages instead of opening a
// box.
class FrmNewTest : public GenerationTest {
protected:
    void SetUp() override
    {
        GenerationTest::SetUp();
        ModReset::ResetDefaults();
        ModMainLoop::ResetDefaults();
        engine = std::make_shared<RecordingEngine>();
        NewMapPipeline::Engine = engine;
        frmNew::ShowMessage = [this](QWidget*, const std::string& text) { messages.push_back(text); };
        // ChooseFile starts null; the browsing cases assign their own chooser.
        frmNew::ChooseFile = nullptr;
    }
    void TearDown() override
    {
        // The QPointer is already null if the dialog was deleted elsewhere, so it is never deleted
        // twice.
        if (dialog) delete dialog.data();
        // Pending deferred deletes run now so no dialog outlives the case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The loop flag, the engine and both hooks are static, so leaving them set would carry
        // into the next case.
        ModMainLoop::LoopRunning = false;
        NewMapPipeline::Engine.reset();
        frmNew::ShowMessage = nullptr;
        frmNew::ChooseFile = nullptr;
        GenerationTest::TearDown();
    }

    frmNew& open()
    {
        // Held by a QPointer so a case can see when the dialog deletes itself.
        dialog = new frmNew(nullptr);
        dialog->openFloating();
        return *dialog;
    }

    // Types a text over the field's content, then takes the focus away from it.
    static void type(QLineEdit* field, const QString& text)
    {
        // selectAll makes the keystrokes replace the content instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, text);
        // keyClicks does not move the focus, so a FocusOut is sent by hand to trigger the
        // correction that runs when the field loses focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &out);
    }

    // Clicked with the mouse so OK goes through the button's signal as a user's click would.
    void ok() { QTest::mouseClick(dialog->cmdOk, Qt::LeftButton); }

    // A small terrain standing in for the one being replaced.
    static void oldTerrain()
    {
        // Build(4, 4, 64) leaves 16 points, the PointCount the refusal and cancel cases expect to
        // survive; height 48 and the title old.rlm mark it as the old terrain.
        TerrainGrid::Build(4, 4, 64);
        for (auto& p : ModVariables::Points) p.Y = 48;
        ModVariables::FileTitle = "old.rlm";
    }

    QPointer<frmNew> dialog;
    std::shared_ptr<RecordingEngine> engine;
    std::vector<std::string> messages;
};

TEST_F(FrmNewTest, OpensWithTheDefaults)
{
    frmNew& d = open();
    EXPECT_EQ(d.windowTitle(), "Generate New Terrain");
    EXPECT_EQ(d.txtX->text(), "16");
    EXPECT_EQ(d.txtZ->text(), "16");
    EXPECT_EQ(d.txtLength->text(), "256");
    // 16 triangles of 256 span 4096 units, shown as 2048 either side of the centre.
    EXPECT_EQ(d.lblX->text(), "+/- 2048 Units.");
    EXPECT_EQ(d.lblZ->text(), "+/- 2048 Units.");
    // 16 by 16 squares of two triangles each give 512 faces.
    EXPECT_EQ(d.lblFaces->text(), "512 Faces.");
    EXPECT_EQ(d.txtThreshold->text(), "48");
    EXPECT_EQ(d.txtMaxSeed->text(), "256");
    EXPECT_EQ(d.txtDiamondPerLimiter->text(), "175");
    EXPECT_EQ(d.txtParticlePerLimiter->text(), "140");
    EXPECT_EQ(d.txtFaultMaxChange->text(), "512");
    EXPECT_EQ(d.txtCircleMaxChange->text(), "256");
    EXPECT_EQ(d.txtCircleMaxRad->text(), "6");
    EXPECT_TRUE(d.opRadial->isChecked());
    EXPECT_TRUE(d.opPX->isChecked());
    for (QCheckBox* c : {d.chkSmooth, d.chkNormal, d.chkFlatten, d.chkFractal, d.chkDiamond, d.chkParticle,
                         d.chkCircle, d.chkFault, d.chkSlope, d.chkBM, d.chkInvertColors}) {
        EXPECT_FALSE(c->isChecked()) << c->text().toStdString();
    }
    EXPECT_TRUE(d.txtThreshold->isReadOnly());
    EXPECT_FALSE(d.sldPasses->isEnabled());
    EXPECT_FALSE(d.chkFlatten->isEnabled());
    EXPECT_TRUE(d.txtMaxSeed->isReadOnly());
    EXPECT_FALSE(d.chkDiamond->isEnabled());
    EXPECT_FALSE(d.cboFaultLines->isEnabled());
    EXPECT_FALSE(d.opPX->isEnabled());
    EXPECT_FALSE(d.cmdBMBrowse->isEnabled());
    EXPECT_TRUE(d.txtBM->isReadOnly());
    EXPECT_FALSE(d.progBar->isVisible());
    EXPECT_EQ(d.lblStat->text(), "");
    EXPECT_EQ(d.tbNew->currentWidget(), static_cast<QWidget*>(d.frmGeneral));
    ASSERT_EQ(d.tbNew->count(), 5);
    EXPECT_EQ(d.tbNew->tabText(2), "&Fractal Generation");
    // The tab's data keeps the name tbFractial even though its text reads Fractal.
    EXPECT_EQ(d.tbNew->tabBar()->tabData(2).toString(), "tbFractial");
    EXPECT_EQ(d.findChild<QLineEdit*>("txtCircleMaxRad"), d.txtCircleMaxRad);
    EXPECT_EQ(d.sldParticleIt->maximum(), 8192);
    EXPECT_EQ(d.sldFaultIt->pageStep(), 16);
}

TEST_F(FrmNewTest, FieldsAreCorrectedSilentlyWhenTheyLoseTheFocus)
{
    frmNew& d = open();
    // Locked fields take no typing: unlock them all.
    for (QCheckBox* c : {d.chkFractal, d.chkDiamond, d.chkParticle, d.chkCircle, d.chkFault}) c->setChecked(true);
    // The length is rounded to a multiple of 16 with halves going to the even multiple (24 is 1.5
    // steps and becomes 32, 8 is 0.5 steps and becomes 0), the radius likewise (2.5 to 2, 3.5 to
    // 4) and 1 becomes 2, a seed of 0 becomes 48 and -300 becomes 300, the diamond limiter turns
    // 250 into 200 and 50 into 100, and a change of 0 is replaced by 256 or 512.
    const std::pair<QLineEdit*, std::vector<std::pair<QString, QString>>> cases[] = {
        {d.txtLength, {{"24", "32"}, {"20", "16"}, {"8", "0"}}},
        {d.txtMaxSeed, {{"0", "48"}, {"-300", "300"}}},
        {d.txtDiamondPerLimiter, {{"250", "200"}, {"50", "100"}}},
        {d.txtParticlePerLimiter, {{"250", "200"}}},
        {d.txtCircleMaxRad, {{"2.5", "2"}, {"3.5", "4"}, {"1", "2"}}},
        {d.txtFaultMaxChange, {{"0", "256"}}},
        {d.txtCircleMaxChange, {{"0", "512"}}},
    };
    for (const auto& [field, pairs] : cases) {
        for (const auto& [typed, shown] : pairs) {
            type(field, typed);
            EXPECT_EQ(field->text().toStdString(), shown.toStdString()) << typed.toStdString();
        }
    }
    // No correction shows a message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(FrmNewTest, SizeInformationFollowsTheGridFields)
{
    frmNew& d = open();
    // setText without a focus-out runs no correction, so the length is simply set to 256 for the
    // unit arithmetic below.
    d.txtLength->setText("256");
    type(d.txtX, "100");
    // 100 triangles of 256 span 25600, shown as 12800 either side, and the label turns red.
    EXPECT_EQ(d.lblX->text(), "+/- 12800 Units.");
    EXPECT_EQ(d.lblX->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    type(d.txtX, "33");
    type(d.txtZ, "33");
    // 33 by 33 squares of two triangles give 2178 faces, also drawn red.
    EXPECT_EQ(d.lblFaces->text(), "2178 Faces.");
    EXPECT_EQ(d.lblFaces->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    type(d.txtX, "4");
    // At 4 triangles the X label is black again.
    EXPECT_EQ(d.lblX->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(FrmNewTest, ClearingTheFractalBoxKeepsTheAlgorithmChecks)
{
    frmNew& d = open();
    d.chkFractal->setChecked(true);
    EXPECT_FALSE(d.txtMaxSeed->isReadOnly());
    EXPECT_TRUE(d.chkDiamond->isEnabled());
    EXPECT_FALSE(d.cboDiamondStyle->isEnabled());
    d.chkDiamond->setChecked(true);
    EXPECT_TRUE(d.cboDiamondStyle->isEnabled());
    EXPECT_FALSE(d.txtDiamondPerLimiter->isReadOnly());
    // Clearing Fractal disables Diamond but keeps its check, so setting Fractal again brings back
    // the style box without rechecking Diamond.
    d.chkFractal->setChecked(false);
    EXPECT_TRUE(d.chkDiamond->isChecked());
    EXPECT_FALSE(d.chkDiamond->isEnabled());
    EXPECT_FALSE(d.cboDiamondStyle->isEnabled());
    d.chkFractal->setChecked(true);
    EXPECT_TRUE(d.cboDiamondStyle->isEnabled());

    // Flatten can be checked while its slider is disabled; the slider enables only once
    // Normalization is checked.
    d.chkFlatten->setChecked(true);
    EXPECT_FALSE(d.sldFlatten->isEnabled());
    d.chkNormal->setChecked(true);
    EXPECT_TRUE(d.chkFlatten->isEnabled());
    EXPECT_TRUE(d.sldFlatten->isEnabled());
    EXPECT_FALSE(d.txtMinNormal->isReadOnly());
}

TEST_F(FrmNewTest, RefusedSettingsKeepTheDialogAndTheOldTerrain)
{
    struct Case {
        const char* name;
        void (*change)(frmNew&);
        const char* field;
    };
    // Each case makes OK refuse; the one message must name the field, the dialog stays open, the
    // engine gets no call, and neither the old terrain nor the stored settings change.
    const Case cases[] = {
        {"not a number", [](frmNew& d) { d.txtMinNormal->setText("abc"); }, "Normalization Min"},
        {"one-sided bounds", [](frmNew& d) { d.chkNormal->setChecked(true); d.txtMinNormal->setText("10"); },
         "Normalization Min"},
        {"too many points", [](frmNew& d) { d.txtX->setText("200"); d.txtZ->setText("200"); },
         "X Axes Length In Triangles"},
        {"beyond 16 bits", [](frmNew& d) { d.txtX->setText("9e99"); }, "X Axes Length In Triangles"},
        {"fault lines", [](frmNew& d) { d.cboFaultLines->setEditText("99999"); }, "Fault Lines"},
        {"circle radius", [](frmNew& d) {
             d.chkFractal->setChecked(true);
             d.chkCircle->setChecked(true);
             d.txtCircleMaxRad->setText("200");
         }, "Max Radius In Triangles"},
    };
    for (const Case& c : cases) {
        oldTerrain();
        // After this reset X reads 17 and MinNormal -4032, the values the checks below expect to
        // survive a refusal; the 16 points of height 48 come from oldTerrain.
        ModVariables::ResetNewMapDefaults();
        messages.clear();
        engine->calls.clear();
        frmNew& d = open();
        c.change(d);
        ok();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_NE(messages[0].find(c.field), std::string::npos) << messages[0];
        EXPECT_TRUE(d.isVisible()) << c.name;
        EXPECT_TRUE(engine->calls.empty()) << c.name;
        EXPECT_EQ(ModVariables::PointCount, 16);
        EXPECT_EQ(ModVariables::Points[16].Y, 48);
        EXPECT_EQ(ModVariables::FileTitle, "old.rlm");
        EXPECT_EQ(ModVariables::MinNormal, -4032);
        EXPECT_EQ(ModVariables::X, 17);
        EXPECT_FALSE(d.progBar->isVisible());
        // Each case gets a fresh dialog; deleting it clears the QPointer.
        delete dialog.data();
    }
}

TEST_F(FrmNewTest, OkGeneratesTheTerrainAndStartsTheMainLoop)
{
    oldTerrain();
    frmNew& d = open();
    // 8 by 4 triangles give 9 by 5 = 45 points.
    type(d.txtX, "8");
    type(d.txtZ, "4");
    type(d.txtLength, "128");
    // setText with no focus-out keeps the 0 exactly as typed.
    d.txtThreshold->setText("0");
    d.chkSlope->setChecked(true);
    d.opNY->setChecked(true);
    ok();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ModVariables::PointCount, 45);
    EXPECT_EQ(ModVariables::X, 9);
    EXPECT_EQ(ModVariables::Y, 5);
    EXPECT_EQ(ModVariables::SlopeDir, "NY");
    EXPECT_GT(ModVariables::Points[1].Y, 0); // a slope falling toward larger Z
    EXPECT_EQ(ModVariables::FileTitle, "newmap.rlm");
    EXPECT_FALSE(ModVariables::FileSaved);
    // The threshold typed as 0 is stored as -1 and shows as 0 again when the dialog reopens below.
    EXPECT_EQ(ModVariables::SmoothThreshold, -1);
    EXPECT_TRUE(ModMainLoop::LoopRunning);
    ASSERT_TRUE(dialog);
    // OK hides the dialog and asks for its deletion; running the deferred deletes then clears the
    // QPointer.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.lblStat->text(), "Building Mesh...");
    EXPECT_EQ(engine->calls.front(), "ResetMap");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);

    // The threshold of 0 shows as "0" when the dialog opens again.
    ModMainLoop::LoopRunning = false;
    // The reopened dialog reads back the values of the last run.
    frmNew& again = open();
    EXPECT_EQ(again.txtThreshold->text(), "0");
    EXPECT_EQ(again.txtX->text(), "8");
}

TEST_F(FrmNewTest, CancelChangesNothing)
{
    oldTerrain();
    frmNew& d = open();
    // Cancel discards the typed 40: X and the point count keep their old values and the engine
    // gets no call.
    d.txtX->setText("40");
    QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    EXPECT_EQ(ModVariables::X, 17);
    EXPECT_EQ(ModVariables::PointCount, 16);
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_FALSE(d.isVisible());
}

TEST_F(FrmNewTest, BrowsingShowsTheImageInThePreview)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage white(16, 8, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString bmp = dir.filePath("hill.bmp");
    ASSERT_TRUE(white.save(bmp, "BMP"));
    {
        QFile broken(dir.filePath("broken.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an image");
    }

    frmNew& d = open();
    // The preview's inner area is a square of kPreviewInner on each side.
    EXPECT_EQ(d.picBM->contentsRect().size(), QSize(HeightMapImage::kPreviewInner, HeightMapImage::kPreviewInner));
    d.chkBM->setChecked(true);
    std::string offered;
    std::string answer = bmp.toStdString();
    // The hook records the title it is given and returns whatever answer holds, so each click can
    // pick a file, cancel or fail.
    frmNew::ChooseFile = [&](QWidget*, const std::string& title, const std::string&, const std::string&) {
        offered = title;
        return answer;
    };
    QTest::mouseClick(d.cmdBMBrowse, Qt::LeftButton);
    EXPECT_EQ(offered, "Open Height Map.");
    EXPECT_EQ(d.txtBM->text(), bmp);
    ASSERT_FALSE(d.previewImage().isNull());
    // The preview is scaled to 285 by 285, while imgBM keeps the source's 16 by 8.
    EXPECT_EQ(d.previewImage().size(), QSize(285, 285));
    EXPECT_EQ(d.imgBM->size(), QSize(16, 8));

    // An empty answer changes nothing; the unreadable file raises one message, and both the path
    // and the preview stay as they were.
    answer = ""; // cancelled
    QTest::mouseClick(d.cmdBMBrowse, Qt::LeftButton);
    answer = dir.filePath("broken.jpg").toStdString();
    QTest::mouseClick(d.cmdBMBrowse, Qt::LeftButton);
    EXPECT_EQ(d.txtBM->text(), bmp);
    EXPECT_FALSE(d.previewImage().isNull());
    EXPECT_EQ(messages.size(), 1u);

    // OK samples the preview: white adds 127.996 * 8 -> 1024 with the step of 16.
    ok();
    EXPECT_EQ(ModVariables::Points[1].Y, 1024);
}

TEST_F(FrmNewTest, StoredPathsLoadThePreviewOnlyWhenReadable)
{
    QTemporaryDir dir;
    QImage black(4, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_TRUE(black.save(dir.filePath("pit.gif.bmp"), "BMP"));
    // With BitMap set, opening the dialog loads the stored path into the preview.
    ModVariables::BitMap = 1;
    ModVariables::BitMapPath = dir.filePath("pit.gif.bmp").toStdString();
    {
        frmNew& d = open();
        EXPECT_FALSE(d.previewImage().isNull());
        delete dialog.data();
    }
    // A missing file leaves the preview null, yet its path is still shown in the field.
    ModVariables::BitMapPath = dir.filePath("gone.bmp").toStdString();
    frmNew& d = open();
    EXPECT_TRUE(d.previewImage().isNull());
    EXPECT_EQ(d.txtBM->text().toStdString(), ModVariables::BitMapPath);
    ok(); // the stage runs on an empty preview and adds nothing
    for (float y : heights()) EXPECT_EQ(y, 0);
}

} // namespace
