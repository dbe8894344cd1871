// One Qt application per editor test program, and the event pumping the editor tests share.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace qttest {

// Made before the first test and deleted after the last, so widgets and timers have their application.
// platform names the Qt platform to force; null keeps the caller's choice (offscreen when none).
template <class App> class AppEnvironment : public ::testing::Environment {
public:
    AppEnvironment(const char* programName, const char* platform) : name_(programName), platform_(platform) {}

    void SetUp() override
    {
        if (platform_ != nullptr) {
            setenv("QT_QPA_PLATFORM", platform_, 1);
        } else if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(name_), nullptr};
        app_ = new App(argc, argv);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    const char* name_;
    const char* platform_;
    App* app_ = nullptr;
};

template <class App>::testing::Environment* installApp(const char* programName, const char* platform = nullptr)
{
    return ::testing::AddGlobalTestEnvironment(new AppEnvironment<App>(programName, platform));
}

// Runs Qt's event loop for a while: timers fire, posted events and deferred deletes are delivered.
inline void pump(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (timer.elapsed() < milliseconds);
}

// Pumps until condition holds or the time is up; the condition's last answer. The default limit only ends a
// wait that would never end: on a machine whose cores are all busy a frame can take seconds.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 180000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return condition();
        pump(10);
    }
    return true;
}

} // namespace qttest
