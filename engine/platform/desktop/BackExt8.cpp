// Desktop helpers with their Linux substitutes.
#include "engine/platform/desktop/BackExt8.h"

#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/names/WriteName.h"
#include "engine/platform/desktop/UrlLauncher.h"
#include "runtime/IniFile.h"

#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qx {

namespace {

// INI values are cut to this many characters.
constexpr size_t kIniValueLength = 254;
// More than any folder path; the rest of a longer answer is not read.
constexpr size_t kFolderAnswerLimit = 64 * 1024;

void logSkipped(const std::string& what) { QuillmarenGlobal::WriteLog("DESKTOP : " + what + " skipped on this system"); }

[[noreturn]] void controlPanel(const char* method, const std::string& command)
{
    logSkipped(std::string(method) + " (" + command + ")");
    // Throws unconditionally; nothing is started, and the command text only appears in the log and
    // the message.
    throw Error(QX_ERR_FILE_NOT_FOUND, method, "File not found: the command cannot be started: " + command);
}

// Collects the browsers started earlier that have ended, so none is left as a zombie for long.
std::vector<pid_t>& launched()
{
    static std::vector<pid_t> pids;
    return pids;
}

void reapLaunched()
{
    std::erase_if(launched(), [](pid_t pid) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        // A pid leaves the list once reaped, or when waitpid fails for any reason but a signal; a
        // child still running (result 0) stays for a later call.
        return r == pid || (r < 0 && errno != EINTR);
    });
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read broken by a signal is retried; end of file or an error ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Reading goes on past the limit, so the child never blocks on a full pipe. The check
        // comes before the append, so the text can end up to 4095 bytes over.
        if (text.size() < kFolderAnswerLimit) text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

int waitExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child killed by a signal, or one that exits nonzero as a cancelled dialog does, gives a
    // value the caller treats as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

} // namespace

int32_t BackExt8::DisableTaskBar(int16_t& Disable)
{
    // Only -1 (disable) and 0 (enable) are logged; any other value returns 0 without a log line.
    // Disable itself is never changed.
    if (Disable != -1 && Disable != 0) return 0;
    logSkipped(Disable == -1 ? "DisableTaskBar (disable)" : "DisableTaskBar (enable)");
    return 0;
}

void BackExt8::RunDisplaySettings() { controlPanel("RunDisplaySettings", "rundll32 shell32,Control_RunDLL desk.cpl"); }

void BackExt8::RunMouseSettings() { controlPanel("RunMouseSettings", "rundll32 shell32,Control_RunDLL main.cpl @0"); }

void BackExt8::RunKeyboardSettings()
{
    controlPanel("RunKeyboardSettings", "rundll32 shell32,Control_RunDLL main.cpl @1");
}

void BackExt8::RunPrinterSettings() { controlPanel("RunPrinterSettings", "rundll32 shell32,Control_RunDLL main.cpl @2"); }

std::string BackExt8::DirectoryBrowser(std::string& Title, int32_t hOwner)
{
    // The title is its own argument, so it reaches zenity unchanged, with no shell quoting.
    std::vector<std::string> argv{"zenity", "--file-selection", "--directory", "--title", Title};
    const int32_t owner = hOwner == -1 ? 0 : hOwner;
    // The owner is printed unsigned: -2 becomes 4294967294.
    if (owner != 0) argv.push_back("--attach=" + std::to_string(static_cast<uint32_t>(owner)));
    pid_t pid = 0;
    int output = -1;
    if (desktop::spawnProgram(argv, pid, &output) != desktop::SpawnResult::Started) return "";
    std::string answer = readAll(output);
    ::close(output);
    // The pipe is read to its end before waiting, so zenity is never blocked writing while this
    // waits on it.
    if (waitExit(pid) != 0) return "";
    // One line: the folder, then its line end.
    answer = answer.substr(0, answer.find_first_of(std::string("\n\0", 2)));
    return answer;
}

void BackExt8::BrowserJump(std::string URL)
{
    // Earlier launches are collected first, so the list only holds browsers still running.
    reapLaunched();
    pid_t pid = 0;
    const desktop::Launch result = desktop::openUrl("xdg-open", URL, pid);
    // Only a started process is kept for reaping.
    if (result == desktop::Launch::Started)
        launched().push_back(pid);
    else if (result == desktop::Launch::Refused)
        QuillmarenGlobal::WriteLog("DESKTOP : BrowserJump refused an address that is not http, https or file");
    else
        QuillmarenGlobal::WriteLog("DESKTOP : BrowserJump could not start xdg-open");
}

std::string BackExt8::LoadINIString(std::string& Filename, std::string& Group, std::string& KeyName)
{
    // The file SaveINIString writes, by the same rule.
    std::string value = rt::getProfileString(nameForWrite(Filename), Group, KeyName, "");
    // Example: a 300-character value comes back as its first 254.
    if (value.size() > kIniValueLength) value.resize(kIniValueLength);
    return value;
}

void BackExt8::SaveINIString(std::string& Filename, std::string Group, std::string KeyName, std::string Text)
{
    // A line break in the group or key would break the file's lines just as one in the text would.
    if (hasLineBreak(Group) || hasLineBreak(KeyName) || hasLineBreak(Text)) {
        QuillmarenGlobal::WriteLog("DESKTOP : SaveINIString refused a text with a line break");
        return;
    }
    // The call has no result: a value not written is said in the log.
    std::string error;
    if (!rt::writeProfileString(nameForWrite(Filename), Group, KeyName, Text, &error))
        QuillmarenGlobal::WriteLog("DESKTOP : SaveINIString wrote nothing : " + error);
}

void BackExt8::DisableCtrlAltDelete(bool& bDisabled)
{
    // The flag is only read, never changed.
    logSkipped(bDisabled ? "DisableCtrlAltDelete (disable)" : "DisableCtrlAltDelete (enable)");
}

} // namespace qx
