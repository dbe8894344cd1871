// The camera settings dialog: walk and strafe speeds and accelerations, mouse-look sensitivity and
// vertical inversion of the fly camera.
#pragma once

#include "editor/shell/FloatingDialog.h"

class QCheckBox;
class QPushButton;
class QSlider;

class frmCammera : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmCammera(QWidget* owner);

    // View > "&Cammera Options": stops the main loop and shows the one camera dialog.
    static frmCammera* Show(QWidget* owner);

    static constexpr int kSliderMin = 0;
    static constexpr int kSliderMax = 50;

    // A speed or acceleration as a slider position: nearest whole number (halves to even), kept
    // inside the slider's range.
    static int SliderFromSpeed(float value);
    // The sensitivity as a slider position: 51 minus the whole sensitivity divided by 10 (truncated),
    // kept inside the slider's range.
    static int SliderFromSensitivity(float sensitivity);
    // The sensitivity of a slider position: (51 - position) * 10.
    static float SensitivityFromSlider(int position);

    QSlider* sldWalkSpeed = nullptr;
    QSlider* sldStrafeSpeed = nullptr;
    QSlider* sldWalkAccel = nullptr;
    QSlider* sldStrafeAccel = nullptr;
    QSlider* sldDiv = nullptr;
    QCheckBox* chkInverse = nullptr;
    QPushButton* cmdOkey = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void loadSettings() override;
    bool applySettings() override;

private:
    QSlider* slider(const char* name);
};
