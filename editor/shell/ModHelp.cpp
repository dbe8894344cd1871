// Opening a web address in the user's browser: xdg-open started with an argument vector, its exit
// status collected by polling so the interface never waits for the browser.
#include "editor/shell/ModHelp.h"

#include "editor/shell/ModMessage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <sys/wait.h>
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

} // namespace

Launch OpenUrl(const std::string& url, QWidget* owner)
{
    pid_t pid = 0;
    const Launch result = qx::desktop::openUrl(BrowserCommand, url, pid);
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
