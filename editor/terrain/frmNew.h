// The new-terrain dialog: five tabs of settings, the size information, the height-map preview, and
// OK running the generation pipeline with its progress shown in the dialog.
#pragma once

#include "editor/shell/FloatingDialog.h"
#include "editor/terrain/NewMapForm.h"

#include <QImage>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

class frmNew : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmNew(QWidget* owner);

    // The file chooser of the image browse: title, filter, initial folder; returns the chosen path or
    // "" when cancelled. Defaults to the toolkit's open-file dialog.
    static inline std::function<std::string(QWidget*, const std::string&, const std::string&, const std::string&)>
        ChooseFile;
    // Shows a message naming a refused field (or a failed image); defaults to a warning box.
    static inline std::function<void(QWidget*, const std::string&)> ShowMessage;

    // What the height-map stage samples: the preview's inner area, null while no image is loaded.
    const QImage& previewImage() const { return preview_; }

    QTabWidget* tbNew;
    QGroupBox* frmGeneral;
    QGroupBox* frmSmooth;
    QGroupBox* frmFractal;
    QGroupBox* frmSlope;
    QGroupBox* frmHeightMap;

    QLineEdit* txtX;
    QLineEdit* txtZ;
    QLineEdit* txtLength;
    QLabel* lblX;
    QLabel* lblZ;
    QLabel* lblFaces;

    QCheckBox* chkSmooth;
    QRadioButton* opRadial;
    QRadioButton* opLinear;
    QRadioButton* opRadialOver;
    QRadioButton* opLinearOver;
    QLineEdit* txtThreshold;
    QSlider* sldPasses;
    QCheckBox* chkNormal;
    QLineEdit* txtMaxNormal;
    QLineEdit* txtMinNormal;
    QCheckBox* chkFlatten;
    QSlider* sldFlatten;

    QCheckBox* chkFractal;
    QLineEdit* txtMaxSeed;
    QSlider* sldHeightMulti;
    QCheckBox* chkDiamond;
    QComboBox* cboDiamondStyle;
    QLineEdit* txtDiamondPerLimiter;
    QCheckBox* chkParticle;
    QComboBox* cboParticleStyle;
    QLineEdit* txtParticlePerLimiter;
    QSlider* sldParticleIt;
    QCheckBox* chkCircle;
    QLineEdit* txtCircleMaxChange;
    QLineEdit* txtCircleMaxRad;
    QSlider* sldCircleIt;
    QCheckBox* chkFault;
    QComboBox* cboFaultLines;
    QLineEdit* txtFaultMaxChange;
    QSlider* sldFaultIt;

    QCheckBox* chkSlope;
    QRadioButton* opPX;
    QRadioButton* opNX;
    QRadioButton* opPY;
    QRadioButton* opNY;
    QSlider* sldSteep;

    QCheckBox* chkBM;
    QLineEdit* txtBM;
    QPushButton* cmdBMBrowse;
    QLabel* picBM;
    QLabel* imgBM;
    QSlider* sldBM;
    QCheckBox* chkInvertColors;

    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    QProgressBar* progBar;
    QLabel* lblStat;

public slots:
    void cmdBMBrowse_Click();

protected:
    void loadSettings() override;
    bool applySettings() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGeneral();
    void buildSmooth();
    void buildFractal();
    void buildSlope();
    void buildHeightMap();
    void applyEnablingRules();
    void showSizeInfo();
    void validateField(QLineEdit* field);
    void showPicture(const QImage& picture);
    NewMapControls readControls() const;
    void writeControls(const NewMapControls& controls);
    void message(const std::string& text);

    QImage preview_;
};
