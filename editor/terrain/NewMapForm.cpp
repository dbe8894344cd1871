// The new-terrain dialog's rules without widgets: control values, loading, taking, size information
// and the silent field corrections.
#include "editor/terrain/NewMapForm.h"

#include "runtime/NumberText.h"
#include "runtime/Rounding.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace NewMapForm {

namespace {

// The overload is chosen by the argument's type, so callers cast to double or float to pick the
// formatting.
std::string text(double v) { return rt::numberText(v, 7); }
std::string text(float v) { return rt::numberText(v); }

// Any nonzero value counts as checked: -1 and 1 both give 1.
int checkValue(int v) { return v != 0 ? 1 : 0; }

const char* const kSmoothTypes[] = {"RAD", "LIN", "RADOVER", "LINOVER"};
const char* const kSlopeDirs[] = {"PX", "NX", "PY", "NY"};

// Matches the value case-insensitively against the four names and returns its position, e.g.
// "radover" gives 2; an unknown value keeps the current selection.
int optionOf(const std::string& value, const char* const (&names)[4], int current)
{
    const std::string u = rt::upperCase(value);
    for (int i = 0; i < 4; ++i) {
        if (u == names[i]) return i;
    }
    return current;
}

// Whole-number conversion of a dialog value; out of 16 bits is refused, never wrapped.
struct Taker {
    // Only the first refusal is kept, so the message names the first failing field in the order
    // Take reads them.
    std::optional<SettingsRefusal> refusal;

    int16_t whole(double value, const char* field)
    {
        if (!refusal && !rt::fitsInt16(value)) {
            refusal = SettingsRefusal{field, "the value " + text(value) +
                                                 " does not fit a whole number from -32768 to 32767."};
        }
        // After a refusal every later field takes 0; Take then returns the refusal and no
        // settings.
        return refusal ? 0 : rt::toInt16(value);
    }

    // A bound that Num cannot read is refused with its field named and gives 0.
    float bound(const std::string& t, const char* field)
    {
        const auto v = Num(t);
        if (!v) {
            if (!refusal) refusal = SettingsRefusal{field, "\"" + t + "\" is not a number."};
            return 0;
        }
        return static_cast<float>(*v);
    }
};

} // namespace

std::optional<double> Num(const std::string& t)
{
    // Blanks are spaces and tabs; an empty or all-blank text gives nothing.
    size_t begin = t.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::nullopt;
    size_t end = t.find_last_not_of(" \t") + 1;
    // One leading "+" is skipped because from_chars does not accept it; "+" alone gives nothing.
    if (t[begin] == '+') ++begin;
    if (begin >= end) return std::nullopt;
    const char first = t[begin];
    // Only decimal numbers: no "inf", "nan" or hexadecimal forms.
    const bool startsNumber = (first >= '0' && first <= '9') || first == '.' || first == '-';
    if (!startsNumber) return std::nullopt;
    // A "-" must be followed by a digit or ".", so "-" alone, "--1" and "-e5" are refused while
    // "-.5" passes.
    if (first == '-' && (begin + 1 >= end || !(std::isdigit(static_cast<unsigned char>(t[begin + 1])) ||
                                                t[begin + 1] == '.'))) {
        return std::nullopt;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(t.data() + begin, t.data() + end, value, std::chars_format::general);
    // The whole trimmed text must be consumed: " 12.5 " gives 12.5, "12abc" gives nothing.
    if (ec != std::errc() || ptr != t.data() + end || !std::isfinite(value)) return std::nullopt;
    return value;
}

void Load(const NewMapSettings& s, NewMapControls& c)
{
    // The dialog shows triangles and the settings count points, one more: X 17 is shown as "16"; a
    // value of 0 or less leaves the field as it is.
    if (s.X > 0) c.txtX = text(static_cast<double>(s.X) - 1);
    if (s.Y > 0) c.txtZ = text(static_cast<double>(s.Y) - 1);
    if (s.Size > 0) c.txtLength = text(static_cast<double>(s.Size));
    c.chkSmooth = checkValue(s.Smooth);
    c.smoothOption = optionOf(s.SmoothPassType, kSmoothTypes, c.smoothOption);
    if (s.SmoothThreshold > 0) {
        c.txtThreshold = text(s.SmoothThreshold);
    } else if (s.SmoothThreshold == -1) {
        c.txtThreshold = "0";
    }
    if (s.SmoothPasses > 0) c.sldPasses = s.SmoothPasses;
    c.chkNormal = checkValue(s.Normalize);
    c.txtMaxNormal = text(s.MaxNormal);
    c.txtMinNormal = text(s.MinNormal);
    c.chkFlatten = checkValue(s.FlattenToZero);
    // The flattening factor is loaded even when it is 0 or negative.
    c.sldFlatten = s.FlattenToZeroFactor;
    c.chkFractal = checkValue(s.Fractal);
    if (s.MaxSeed > 0) c.txtMaxSeed = text(s.MaxSeed);
    if (s.HeightMulti > 0) c.sldHeightMulti = s.HeightMulti;
    c.chkDiamond = checkValue(s.DiamondSquare);
    if (!s.DiamondSquareStyle.empty()) c.cboDiamondStyle = s.DiamondSquareStyle;
    if (s.DiamondSquarePercentLimiter > 0) {
        // The limiter is kept as a fraction and shown as a percentage: 1.75 shows as "175".
        c.txtDiamondPerLimiter = text(static_cast<float>(s.DiamondSquarePercentLimiter * 100.0f));
    }
    c.chkFault = checkValue(s.Fault);
    if (s.FaultLines > 0) c.cboFaultLines = text(static_cast<double>(s.FaultLines));
    if (s.FaultMaxChange > 0) c.txtFaultMaxChange = text(s.FaultMaxChange);
    if (s.FaultIterations > 0) c.sldFaultIt = s.FaultIterations;
    c.chkParticle = checkValue(s.Particle);
    if (!s.ParticleStyle.empty()) c.cboParticleStyle = s.ParticleStyle;
    if (s.ParticlePercentLimiter > 0) {
        c.txtParticlePerLimiter = text(static_cast<float>(s.ParticlePercentLimiter * 100.0f));
    }
    if (s.particleIterations > 0) c.sldParticleIt = s.particleIterations;
    c.chkCircle = checkValue(s.Circle);
    if (s.CircleMaxChange > 0) c.txtCircleMaxChange = text(s.CircleMaxChange);
    if (s.CircleMaxRad > 0) c.txtCircleMaxRad = text(static_cast<double>(s.CircleMaxRad));
    if (s.CircleIterations > 0) c.sldCircleIt = s.CircleIterations;
    c.chkSlope = checkValue(s.Slope);
    c.slopeOption = optionOf(s.SlopeDir, kSlopeDirs, c.slopeOption);
    if (s.SlopeSteepness > 0) {
        // The slider counts steps of 16, rounded halves to even: 512 gives 32, and 520 (32.5) also
        // gives 32.
        c.sldSteep = static_cast<int>(rt::roundHalfEven(static_cast<double>(s.SlopeSteepness) / 16.0));
    }
    c.chkBM = checkValue(s.BitMap);
    c.txtBM = s.BitMapPath;
    const float bmSteps = s.BitMapHeightMulti * 8.0f;
    // Eight slider steps per unit: 8 gives 64; the result is capped at 1e9 before it becomes an
    // int.
    if (bmSteps > 0) c.sldBM = static_cast<int>(std::min(rt::roundHalfEven(bmSteps), 1e9));
    // Only -1 means inverted; Take writes back -1 or 1.
    c.chkInvertColors = s.BitMapInvertColors == -1 ? 1 : 0;
}

std::variant<NewMapSettings, SettingsRefusal> Take(const NewMapControls& c, const NewMapSettings& before)
{
    Taker t;
    // Starting from before lets SmoothPassType and SlopeDir keep their value when the option index
    // is outside 0 to 3.
    NewMapSettings s = before;
    // The +1 undoes Load's -1: "16" becomes 17.
    s.X = t.whole(rt::val(c.txtX) + 1, "X Axes Length In Triangles");
    s.Y = t.whole(rt::val(c.txtZ) + 1, "Y Axes Length In Triangles");
    s.Size = t.whole(rt::val(c.txtLength), "Triangle Length In Units");
    s.Smooth = static_cast<int16_t>(checkValue(c.chkSmooth));
    if (c.smoothOption >= 0 && c.smoothOption < 4) s.SmoothPassType = kSmoothTypes[c.smoothOption];
    // The magnitude is stored, so "-48" gives 48.
    s.SmoothThreshold = static_cast<float>(std::fabs(rt::val(c.txtThreshold)));
    s.SmoothPasses = t.whole(c.sldPasses, "Smoothing Passes");
    s.Normalize = static_cast<int16_t>(checkValue(c.chkNormal));
    // Min is read before Max, so when both fail the refusal names Normalization Min.
    s.MinNormal = t.bound(c.txtMinNormal, "Normalization Min");
    s.MaxNormal = t.bound(c.txtMaxNormal, "Normalization Max");
    s.FlattenToZero = static_cast<int16_t>(checkValue(c.chkFlatten));
    s.FlattenToZeroFactor = t.whole(c.sldFlatten, "Flattening Factor");
    s.Fractal = static_cast<int16_t>(checkValue(c.chkFractal));
    s.MaxSeed = static_cast<float>(rt::val(c.txtMaxSeed));
    s.HeightMulti = t.whole(c.sldHeightMulti, "Height Multiplyer");
    s.DiamondSquare = static_cast<int16_t>(checkValue(c.chkDiamond));
    s.DiamondSquareStyle = c.cboDiamondStyle;
    // The percentage goes back to a fraction: "175" gives 1.75.
    s.DiamondSquarePercentLimiter = static_cast<float>(rt::val(c.txtDiamondPerLimiter) / 100.0);
    s.Fault = static_cast<int16_t>(checkValue(c.chkFault));
    s.FaultLines = t.whole(rt::val(c.cboFaultLines), "Fault Lines");
    s.FaultMaxChange = static_cast<float>(rt::val(c.txtFaultMaxChange));
    s.FaultIterations = t.whole(c.sldFaultIt, "Fault Line Iterations");
    s.Particle = static_cast<int16_t>(checkValue(c.chkParticle));
    s.ParticleStyle = c.cboParticleStyle;
    s.ParticlePercentLimiter = static_cast<float>(rt::val(c.txtParticlePerLimiter) / 100.0);
    s.particleIterations = t.whole(c.sldParticleIt, "Particle Iterations");
    s.Circle = static_cast<int16_t>(checkValue(c.chkCircle));
    s.CircleMaxChange = static_cast<float>(rt::val(c.txtCircleMaxChange));
    s.CircleMaxRad = t.whole(rt::val(c.txtCircleMaxRad), "Max Radius In Triangles");
    s.CircleIterations = t.whole(c.sldCircleIt, "Circle Iterations");
    s.Slope = static_cast<int16_t>(checkValue(c.chkSlope));
    if (c.slopeOption >= 0 && c.slopeOption < 4) s.SlopeDir = kSlopeDirs[c.slopeOption];
    // Back to the stored scale: slider 50 gives 800; a slider above 2047 is refused as beyond 16
    // bits.
    s.SlopeSteepness = t.whole(static_cast<double>(c.sldSteep) * 16, "Steepness");
    s.BitMap = static_cast<int16_t>(checkValue(c.chkBM));
    s.BitMapPath = c.txtBM;
    s.BitMapHeightMulti = static_cast<float>(c.sldBM / 8.0);
    s.BitMapInvertColors = c.chkInvertColors != 0 ? -1 : 1;
    // Any refusal replaces the whole result; no setting is returned with it.
    if (t.refusal) return *t.refusal;
    return s;
}

SizeInfo UpdateSizeInfo(NewMapControls& c, int16_t grid)
{
    // X and Z are rounded to whole numbers, halves to even: "16.5" becomes "16".
    c.txtX = text(rt::roundHalfEven(rt::val(c.txtX)));
    c.txtZ = text(rt::roundHalfEven(rt::val(c.txtZ)));
    if (grid != 0) {
        // The length snaps to a multiple of the height step: 250 with grid 16 gives 15.625,
        // rounded to 16, so "256"; grid 0 leaves it, avoiding a division by zero.
        c.txtLength = text(rt::roundHalfEven(rt::val(c.txtLength) / grid) * grid);
    }
    const double x = rt::val(c.txtX);
    const double z = rt::val(c.txtZ);
    const double length = rt::val(c.txtLength);
    SizeInfo info;
    info.lblX = "+/- " + text(x * length / 2) + " Units.";
    info.lblZ = "+/- " + text(z * length / 2) + " Units.";
    info.lblFaces = text(x * z * 2) + " Faces.";
    // Red marks a half extent above 4096 units or more than 2048 faces: 16 by 16 triangles of 256
    // give +/- 2048 units and 512 faces, none red.
    info.xRed = x * length / 2 > 4096;
    info.zRed = z * length / 2 > 4096;
    info.facesRed = x * z * 2 > 2048;
    return info;
}

namespace {

std::string magnitudeOr(const std::string& t, float fallback)
{
    // Negative text becomes positive; a zero value takes the fallback.
    float v = static_cast<float>(std::fabs(rt::val(t)));
    if (v == 0) v = fallback;
    return text(v);
}

} // namespace

// Fallbacks: 48 for the seed, 256 for the fault change, 512 for the circle change.
std::string ValidateMaxSeed(const std::string& t) { return magnitudeOr(t, 48); }
std::string ValidateFaultMaxChange(const std::string& t) { return magnitudeOr(t, 256); }
std::string ValidateCircleMaxChange(const std::string& t) { return magnitudeOr(t, 512); }

std::string ValidatePercentLimiter(const std::string& t)
{
    double v = rt::val(t);
    // Clamped to 100 through 200: "250" gives "200", "50" gives "100".
    if (v > 200) v = 200;
    if (v < 100) v = 100;
    return text(v);
}

std::string ValidateCircleMaxRad(const std::string& t)
{
    // Rounded halves to even, then at least 2: "1.4" gives "2", "7.5" gives "8".
    double v = rt::roundHalfEven(rt::val(t));
    if (v < 2) v = 2;
    return text(v);
}

} // namespace NewMapForm
