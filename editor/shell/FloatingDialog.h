// The base of every Ridgeloft dialog: a modeless window owned by the main window while the main loop
// is paused; OK, Cancel, Escape and the close box all end in ModRender::CloseDialog.
#pragma once

#include <QDialog>
#include <QPointer>

class FloatingDialog : public QDialog {
    Q_OBJECT

public:
    explicit FloatingDialog(QWidget* owner);

    // The one instance of a dialog class: the open one, or a new one when none is loaded.
    template <typename T>
    static T* instance(QWidget* owner)
    {
        static QPointer<T> current;
        if (current.isNull() || current->unloaded()) current = new T(owner);
        return current.data();
    }

    // Opens the one instance of a dialog class (see openFloating).
    template <typename T>
    static T* open(QWidget* owner)
    {
        T* dialog = instance<T>(owner);
        dialog->openFloating();
        return dialog;
    }

    // Stops the main loop, then shows the dialog modeless (loading it first).
    void openFloating();

    // Set by CloseDialog: the dialog is on its way out and is never shown again.
    void markUnloaded() { unloaded_ = true; }
    bool unloaded() const { return unloaded_; }

public slots:
    // Applies the dialog's values, then closes it.
    void okClicked();
    // Closes the dialog, changing nothing.
    void cancelClicked();

protected:
    // Fills the controls from the settings; runs when the dialog is loaded.
    virtual void loadSettings() {}
    // Applies the controls to the settings; false keeps the dialog open (a refused value).
    virtual bool applySettings() { return true; }

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool loaded_ = false;
    bool unloaded_ = false;
};
