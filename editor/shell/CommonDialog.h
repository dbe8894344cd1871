// The main window's file dialog `cd`: title, filter, initial name and folder; the open and the save
// dialog; a cancel reported as error 32755 when asked for.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

class QFileDialog;
class QWidget;

// The cancel of a file dialog whose CancelError is set.
class DialogCancelled : public std::runtime_error {
public:
    DialogCancelled() : std::runtime_error("Cancel was selected.") {}
    static constexpr int kCode = 32755;
    int code() const { return kCode; }
};

class CommonDialog {
public:
    explicit CommonDialog(QWidget* owner = nullptr) : owner_(owner) {}

    // "Description|pattern" pairs joined by "|", e.g. "Ridgeloft Map Files (*.rlm)|*.rlm".
    std::string Filter;
    std::string DialogTitle;
    // Before showing: the initial name. Afterwards: the chosen full path ("" after a cancel).
    std::string FileName;
    // Afterwards: the chosen name without its folder.
    std::string FileTitle;
    std::string InitDir;
    // Cancel throws DialogCancelled when set.
    bool CancelError = false;

    // True when a file was chosen.
    bool ShowOpen();
    // Replacing an existing file asks the user first.
    bool ShowSave();

    // The dialog as it would be shown (tests inspect it).
    void configure(QFileDialog& dialog, bool save) const;

    // Runs the configured dialog and returns its result (QDialog::Accepted or Rejected); tests
    // replace it to choose a file without a window.
    static inline std::function<int(QFileDialog&)> Exec;

    // Qt name filters for a "description|pattern" filter.
    static std::string QtFilter(const std::string& filter);

private:
    bool show(bool save);

    QWidget* owner_;
};
