// The base of every Ridgeloft dialog: a modeless window owned by the main window while the main loop
// is paused; OK, Cancel, Escape and the close box all end in ModRender::CloseDialog.
#pragma once

#include <QDialog>

class FloatingDialog : public QDialog {
    Q_OBJECT

public:
    explicit FloatingDialog(QWidget* owner);

    // Stops the main loop, then shows the dialog modeless (loading it first).
    void openFloating();

public slots:
    // Applies the dialog's values, then closes it.
    void okClicked();
    // Closes the dialog, changing nothing.
    void cancelClicked();

protected:
    // Fills the controls from the settings; runs when the dialog is opened.
    virtual void loadSettings() {}
    // Applies the controls to the settings; false keeps the dialog open (a refused value).
    virtual bool applySettings() { return true; }

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool loaded_ = false;
};
