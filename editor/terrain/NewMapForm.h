// The new-terrain dialog's rules without widgets: control values, loading, taking, size information
// and the silent field corrections.
#pragma once

#include "editor/terrain/NewMapSettings.h"

#include <cstdint>
#include <string>
#include <variant>

// The value of every control of the dialog that holds a setting, with its initial value.
struct NewMapControls {
    std::string txtX = "16";
    std::string txtZ = "16";
    std::string txtLength = "256";
    int chkSmooth = 0;
    // 0 opRadial, 1 opLinear, 2 opRadialOver, 3 opLinearOver.
    int smoothOption = 0;
    std::string txtThreshold = "48";
    int sldPasses = 2;
    int chkNormal = 0;
    std::string txtMaxNormal = "4032";
    std::string txtMinNormal = "-4032";
    int chkFlatten = 0;
    int sldFlatten = 2;
    int chkFractal = 0;
    std::string txtMaxSeed = "48";
    int sldHeightMulti = 1;
    int chkDiamond = 0;
    std::string cboDiamondStyle = "Augment";
    std::string txtDiamondPerLimiter = "175";
    int chkFault = 0;
    std::string cboFaultLines = "2";
    std::string txtFaultMaxChange = "256";
    int sldFaultIt = 128;
    int chkParticle = 0;
    std::string cboParticleStyle = "Random";
    std::string txtParticlePerLimiter = "175";
    int sldParticleIt = 2048;
    int chkCircle = 0;
    std::string txtCircleMaxChange = "512";
    std::string txtCircleMaxRad = "16";
    int sldCircleIt = 256;
    int chkSlope = 0;
    // 0 opPX, 1 opNX, 2 opPY, 3 opNY.
    int slopeOption = 0;
    int sldSteep = 50;
    int chkBM = 0;
    std::string txtBM;
    int sldBM = 64;
    int chkInvertColors = 0;
};

// The size information: the three labels and whether each shows the warning colour.
struct SizeInfo {
    std::string lblX;
    std::string lblZ;
    std::string lblFaces;
    bool xRed = false;
    bool zRed = false;
    bool facesRed = false;
};

namespace NewMapForm {

// Loads the settings into the controls by the dialog's load rules (controls not loaded keep their value).
void Load(const NewMapSettings& settings, NewMapControls& controls);

// Takes every setting from the controls; refuses a bound that is not a number or a value beyond 16 bits.
std::variant<NewMapSettings, SettingsRefusal> Take(const NewMapControls& controls, const NewMapSettings& before);

// Rounds the grid fields (the length to the height step) and computes the size labels.
SizeInfo UpdateSizeInfo(NewMapControls& controls, int16_t grid);

// The corrected text of a validated field after it loses the focus.
std::string ValidateMaxSeed(const std::string& text);
std::string ValidateFaultMaxChange(const std::string& text);
std::string ValidateCircleMaxChange(const std::string& text);
std::string ValidatePercentLimiter(const std::string& text);
std::string ValidateCircleMaxRad(const std::string& text);

// The whole text as a number ("." as the decimal point, blanks around it allowed); nothing otherwise.
std::optional<double> Num(const std::string& text);

} // namespace NewMapForm
