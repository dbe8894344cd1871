// The dialog's rules without widgets: loading, taking with its refusals, size information, field
// corrections.
#include "editor/terrain/NewMapForm.h"
#include "editor/terrain/ModVariables.h"

#include <gtest/gtest.h>

namespace {

// Resets the stored new-map settings and reads them back, so every test starts from the same
// NewMapSettings whatever earlier tests changed.
NewMapSettings defaults()
{
    ModVariables::ResetNewMapDefaults();
    return NewMapSettingsIo::Current();
}

TEST(NewMapForm, DefaultsLoadIntoTheFields)
{
    NewMapControls c;
    // The diamond limiter of 1.75 is shown as 175, since Take divides that text by 100 (250 gives
    // 2.5). Sliders and the check box load as plain numbers.
    NewMapForm::Load(defaults(), c);
    EXPECT_EQ(c.txtX, "16");
    EXPECT_EQ(c.txtZ, "16");
    EXPECT_EQ(c.txtLength, "256");
    EXPECT_EQ(c.txtThreshold, "48");
    EXPECT_EQ(c.txtMaxSeed, "256");
    EXPECT_EQ(c.txtDiamondPerLimiter, "175");
    EXPECT_EQ(c.txtParticlePerLimiter, "140");
    EXPECT_EQ(c.txtFaultMaxChange, "512");
    EXPECT_EQ(c.txtCircleMaxChange, "256");
    EXPECT_EQ(c.txtCircleMaxRad, "6");
    EXPECT_EQ(c.cboFaultLines, "2");
    EXPECT_EQ(c.sldSteep, 32);
    EXPECT_EQ(c.sldBM, 64);
    EXPECT_EQ(c.sldFaultIt, 96);
    EXPECT_EQ(c.sldParticleIt, 6144);
    EXPECT_EQ(c.chkInvertColors, 0);
}

TEST(NewMapForm, SettingsOfZeroKeepTheInitialTexts)
{
    NewMapSettings s = defaults();
    s.MaxSeed = 0;
    s.FaultMaxChange = -5;
    s.CircleMaxChange = 0;
    s.SmoothThreshold = 0;
    s.X = 0;
    NewMapControls c;
    // Zero or negative settings leave each field's initial text in place, and those texts differ
    // by field: 48, 256, 512 and 16. A threshold of -1, which the pipeline stores for 0, loads as
    // "0".
    NewMapForm::Load(s, c);
    EXPECT_EQ(c.txtMaxSeed, "48");
    EXPECT_EQ(c.txtFaultMaxChange, "256");
    EXPECT_EQ(c.txtCircleMaxChange, "512");
    EXPECT_EQ(c.txtThreshold, "48");
    EXPECT_EQ(c.txtX, "16");
    s.SmoothThreshold = -1;
    NewMapForm::Load(s, c);
    EXPECT_EQ(c.txtThreshold, "0");
}

TEST(NewMapForm, TakeConvertsEveryKindOfField)
{
    // A default NewMapControls holds the initial texts, so fields not set here, such as
    // cboFaultLines and txtMaxSeed, give 2 and 48.
    NewMapControls c;
    c.txtX = "31.5";
    c.txtDiamondPerLimiter = "250";
    c.txtThreshold = "-12";
    c.sldSteep = 10;
    c.sldBM = 12;
    c.chkInvertColors = 1;
    c.smoothOption = 3;
    c.slopeOption = 2;
    // Spaces around the number are accepted.
    c.txtMinNormal = " -100.5 ";
    // Text fields parse as numbers: 31.5 gives 32, and "-12" gives its magnitude 12. sldSteep is
    // multiplied by 16 (10 gives 160) and sldBM divided by 8 (12 gives 1.5). A checked box becomes
    // -1, and option indexes 3 and 2 become "LINOVER" and "PY".
    const auto taken = NewMapForm::Take(c, defaults());
    ASSERT_TRUE(std::holds_alternative<NewMapSettings>(taken));
    const NewMapSettings& s = std::get<NewMapSettings>(taken);
    EXPECT_EQ(s.X, 32); // CInt(32.5): halves to even
    EXPECT_FLOAT_EQ(s.DiamondSquarePercentLimiter, 2.5f);
    EXPECT_EQ(s.SmoothThreshold, 12);
    EXPECT_EQ(s.SlopeSteepness, 160);
    EXPECT_EQ(s.BitMapHeightMulti, 1.5f);
    EXPECT_EQ(s.BitMapInvertColors, -1);
    EXPECT_EQ(s.SmoothPassType, "LINOVER");
    EXPECT_EQ(s.SlopeDir, "PY");
    EXPECT_EQ(s.MinNormal, -100.5f);
    EXPECT_EQ(s.FaultLines, 2);
    EXPECT_EQ(s.MaxSeed, 48); // the field's initial text
}

TEST(NewMapForm, TakeRefusesBoundsThatAreNoNumberAndValuesBeyondSixteenBits)
{
    struct Case {
        void (*change)(NewMapControls&);
        const char* field;
    };
    // Each case spoils one field and expects a refusal that names it. The bad inputs are
    // non-numbers, trailing junk, empty text, inf, 1e999 (beyond float), and values outside
    // -32768..32767 such as 9e99, -1e6, 4e4, 99999 and 40000.
    const Case cases[] = {
        {[](NewMapControls& c) { c.txtMinNormal = "abc"; }, "Normalization Min"},
        {[](NewMapControls& c) { c.txtMaxNormal = "12abc"; }, "Normalization Max"},
        {[](NewMapControls& c) { c.txtMaxNormal = ""; }, "Normalization Max"},
        {[](NewMapControls& c) { c.txtMaxNormal = "inf"; }, "Normalization Max"},
        {[](NewMapControls& c) { c.txtMaxNormal = "1e999"; }, "Normalization Max"},
        {[](NewMapControls& c) { c.txtX = "9e99"; }, "X Axes Length In Triangles"},
        {[](NewMapControls& c) { c.txtZ = "-1e6"; }, "Y Axes Length In Triangles"},
        {[](NewMapControls& c) { c.txtLength = "4e4"; }, "Triangle Length In Units"},
        {[](NewMapControls& c) { c.cboFaultLines = "99999"; }, "Fault Lines"},
        {[](NewMapControls& c) { c.txtCircleMaxRad = "40000"; }, "Max Radius In Triangles"},
    };
    for (const Case& k : cases) {
        NewMapControls c;
        k.change(c);
        const auto taken = NewMapForm::Take(c, defaults());
        ASSERT_TRUE(std::holds_alternative<SettingsRefusal>(taken)) << k.field;
        EXPECT_EQ(std::get<SettingsRefusal>(taken).field, k.field);
    }
}

TEST(NewMapForm, SizeInformationRoundsAndWarns)
{
    struct Case {
        const char* x;
        const char* z;
        const char* length;
        const char* lblX;
        const char* lblFaces;
        bool xRed;
        bool facesRed;
        const char* lengthAfter;
    };
    // lblX shows X * length / 2, so 16 * 256 / 2 = 2048, and lblFaces shows X * Z * 2, so 33 * 33
    // * 2 = 2178. The length text is rounded to a multiple of 16 with halves to even: 20 gives 16,
    // 24 gives 32 and 8 gives 0. X 2.5 counts as 2, giving 256 and 64.
    const Case cases[] = {
        {"16", "16", "256", "+/- 2048 Units.", "512 Faces.", false, false, "256"},
        {"100", "16", "256", "+/- 12800 Units.", "3200 Faces.", true, true, "256"},
        {"33", "33", "16", "+/- 264 Units.", "2178 Faces.", false, true, "16"},
        {"16", "16", "20", "+/- 128 Units.", "512 Faces.", false, false, "16"},
        {"16", "16", "24", "+/- 256 Units.", "512 Faces.", false, false, "32"},
        {"16", "16", "8", "+/- 0 Units.", "512 Faces.", false, false, "0"},
        {"2.5", "16", "256", "+/- 256 Units.", "64 Faces.", false, false, "256"},
    };
    for (const Case& k : cases) {
        NewMapControls c;
        c.txtX = k.x;
        c.txtZ = k.z;
        c.txtLength = k.length;
        const SizeInfo info = NewMapForm::UpdateSizeInfo(c, 16);
        EXPECT_EQ(info.lblX, k.lblX);
        EXPECT_EQ(info.lblFaces, k.lblFaces);
        EXPECT_EQ(info.xRed, k.xRed);
        EXPECT_EQ(info.facesRed, k.facesRed);
        EXPECT_EQ(c.txtLength, k.lengthAfter);
    }
}

TEST(NewMapForm, FieldCorrections)
{
    // Seed texts take their magnitude and fall back to "48" for 0 or junk, while fault and circle
    // change fall back to "256" and "512". Percent limiters are clamped to 100..200 and keep
    // decimals. The circle radius rounds halves to even and is raised to at least 2.
    EXPECT_EQ(NewMapForm::ValidateMaxSeed("0"), "48");
    EXPECT_EQ(NewMapForm::ValidateMaxSeed("-300"), "300");
    EXPECT_EQ(NewMapForm::ValidateMaxSeed("junk"), "48");
    EXPECT_EQ(NewMapForm::ValidateFaultMaxChange("0"), "256");
    EXPECT_EQ(NewMapForm::ValidateCircleMaxChange(""), "512");
    EXPECT_EQ(NewMapForm::ValidatePercentLimiter("250"), "200");
    EXPECT_EQ(NewMapForm::ValidatePercentLimiter("50"), "100");
    EXPECT_EQ(NewMapForm::ValidatePercentLimiter("150.5"), "150.5");
    EXPECT_EQ(NewMapForm::ValidateCircleMaxRad("2.5"), "2");
    EXPECT_EQ(NewMapForm::ValidateCircleMaxRad("3.5"), "4");
    EXPECT_EQ(NewMapForm::ValidateCircleMaxRad("1"), "2");
}

} // namespace
