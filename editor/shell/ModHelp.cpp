// Opening a web address in the user's browser: xdg-open started with an argument vector, its exit
// status collected by polling so the interface never waits for the browser.
#include "editor/shell/ModHelp.h"

#include "editor/shell/ModMessage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ModHelp {

namespace {

constexpr int kPollMilliseconds = 100;

struct Child {
    pid_t pid = 0;
    QPointer<QWidget> owner;
};

std::vector<Child>& children()
{
    static std::vector<Child> list;
    return list;
}

QPointer<QTimer>& reaper()
{
    static QPointer<QTimer> timer;
    return timer;
}

void showMessage(const char* text, QWidget* owner)
{
    QWidget* const saved = ModMessage::Owner;
    if (owner != nullptr) ModMessage::Owner = owner;
    ModMessage::Show({text, kMessageTitle, ModMessage::OkOnly, ModMessage::NoIcon});
    ModMessage::Owner = saved;
}

// Collects every child that has ended; the messages come after the list is settled, because a
// message box runs the event loop (and with it this poll) again.
void reapFinished()
{
    std::vector<Child> failed;
    auto& list = children();
    for (auto it = list.begin(); it != list.end();) {
        int status = 0;
        const pid_t result = ::waitpid(it->pid, &status, WNOHANG);
        if (result == 0 || (result < 0 && errno == EINTR)) {
            ++it;
            continue;
        }
        if (result == it->pid && WIFEXITED(status) && WEXITSTATUS(status) != 0) failed.push_back(*it);
        it = list.erase(it);
    }
    if (list.empty() && !reaper().isNull()) reaper()->stop();
    for (const Child& child : failed) showMessage(kLaunchFailedText, child.owner.data());
}

void watch(pid_t pid, QWidget* owner)
{
    children().push_back({pid, owner});
    if (QCoreApplication::instance() == nullptr) return; // nothing polls; the child is left to init
    if (reaper().isNull()) {
        reaper() = new QTimer(QCoreApplication::instance());
        reaper()->setInterval(kPollMilliseconds);
        QObject::connect(reaper().data(), &QTimer::timeout, reaper().data(), &reapFinished);
    }
    if (!reaper()->isActive()) reaper()->start();
}

Launch spawn(const std::string& url, pid_t& pid)
{
    if (BrowserCommand.empty()) return Launch::NotFound;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The browser reads nothing from our terminal and starts with no signal blocked.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::string command = BrowserCommand;
    std::string address = url;
    char* argv[] = {command.data(), address.data(), nullptr};
    const int rc = ::posix_spawnp(&pid, command.c_str(), &actions, &attributes, argv, environ);

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) return Launch::Started;
    return rc == ENOENT || rc == ENOTDIR ? Launch::NotFound : Launch::Failed;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
        return p == static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
    });
}

} // namespace

bool IsOpenableUrl(const std::string& url)
{
    const bool schemeOk = [&] {
        for (const char* scheme : {"http://", "https://", "file:"}) {
            const std::string prefix = scheme;
            if (startsWithNoCase(url, prefix) && url.size() > prefix.size()) return true;
        }
        return false;
    }();
    if (!schemeOk) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

Launch OpenUrl(const std::string& url, QWidget* owner)
{
    if (!IsOpenableUrl(url)) {
        showMessage(kLaunchFailedText, owner);
        return Launch::Refused;
    }
    pid_t pid = 0;
    const Launch result = spawn(url, pid);
    switch (result) {
    case Launch::Started:
        watch(pid, owner);
        break;
    case Launch::NotFound:
        showMessage(kNoBrowserText, owner);
        break;
    default:
        showMessage(kLaunchFailedText, owner);
        break;
    }
    return result;
}

void OnlineHelp(QWidget* owner) { OpenUrl(kOnlineHelpUrl, owner); }

int PendingLaunches() { return static_cast<int>(children().size()); }

void ResetDefaults() { BrowserCommand = "xdg-open"; }

} // namespace ModHelp
