// The main window's file dialog over QFileDialog.
#include "editor/shell/CommonDialog.h"

#include "runtime/Paths.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// Empty pieces are kept: "a||b" gives "a", "", "b", and "" gives one empty piece. The last piece
// runs to the end of the text.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

} // namespace

// The text is read two pieces at a time, and a final description without a pattern gets "*".
// Semicolons become spaces, which is Qt's pattern separator, and entries are joined by ";;". For
// example, "Images|*.bmp;*.png" gives "Images (*.bmp *.png)".
std::string CommonDialog::QtFilter(const std::string& filter)
{
    if (filter.empty()) return {};
    const auto parts = split(filter, '|');
    std::string out;
    for (size_t i = 0; i < parts.size(); i += 2) {
        std::string description = parts[i];
        std::string pattern = i + 1 < parts.size() ? parts[i + 1] : "*";
        for (char& c : pattern) {
            if (c == ';') c = ' ';
        }
        // Qt reads the patterns from the last parentheses of each entry.
        if (description.find('(') == std::string::npos) description += " (" + pattern + ")";
        if (!out.empty()) out += ";;";
        out += description;
    }
    return out;
}

// Save accepts any name, while open accepts only an existing file. A FileName with an absolute
// folder moves the dialog there, overriding InitDir, and only its last part is preselected.
void CommonDialog::configure(QFileDialog& dialog, bool save) const
{
    dialog.setWindowTitle(QString::fromStdString(DialogTitle));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The platform's question before an existing file is replaced stays on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const std::string filter = QtFilter(Filter);
    if (!filter.empty()) dialog.setNameFilter(QString::fromStdString(filter));
    if (!InitDir.empty()) dialog.setDirectory(QString::fromStdString(rt::mapPath(InitDir)));
    if (!FileName.empty()) {
        const std::string name = rt::normalizeSeparators(FileName);
        const QFileInfo info(QString::fromStdString(name));
        if (info.isAbsolute()) dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
}

// A cancel or an empty selection clears FileName and FileTitle before throwing or returning false.
// Otherwise the first selected file gives both the absolute path and the bare name.
bool CommonDialog::show(bool save)
{
    QFileDialog dialog(owner_);
    configure(dialog, save);
    const int result = Exec ? Exec(dialog) : dialog.exec();
    const QStringList chosen = dialog.selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) {
        FileName.clear();
        FileTitle.clear();
        if (CancelError) throw DialogCancelled();
        return false;
    }
    const QFileInfo info(chosen.front());
    FileName = info.absoluteFilePath().toStdString();
    FileTitle = info.fileName().toStdString();
    return true;
}

bool CommonDialog::ShowOpen() { return show(false); }

bool CommonDialog::ShowSave() { return show(true); }
