// A display server that drops a connection while it is set up (Xvfb drops the ones that come as it resets after
// its last client left) fails the engine's open of it: the process goes on, as where no display is reachable.
// Before, libxcb's first write to such a connection raised SIGPIPE, which ended the process.
#include "engine/core/Error.h"
#include "engine/platform/desktop/DialogWindow.h"
#include "engine/platform/gfx/NativeWindow.h"
#include "engine/platform/gfx/OwnXErrors.h"
#include "engine/platform/gfx/Platform.h"
#include "engine/platform/gfx/ShmWindowPresenter.h"
#include "engine/platform/input/X11InputBackend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace {

// A server on a display number of its own (an abstract socket, which libxcb tries first) that takes every
// connection and refuses what the client sends (its side shut for reading: the client's first write fails with
// EPIPE). The client reads its authority file between its connect and that write; a FIFO there holds it until
// the connection has been refused, so that every open meets the refusal. Lives until the process ends.
class RefusingServer {
public:
    RefusingServer()
    {
        char folder[] = "/tmp/qx-refusing-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        authority_ = std::string(folder) + "/authority";
        if (mkfifo(authority_.c_str(), 0600) != 0) {
            rmdir(folder);
            authority_.clear();
            return;
        }
        for (int n = 5000; n < 6000 && display_.empty(); ++n)
            if (listenOn(n)) display_ = ":" + std::to_string(n);
        if (display_.empty()) return;
        std::thread([listener = listener_, authority = authority_] { refuseEach(listener, authority); }).detach();
    }

    // ":N", and the authority file to give the clients; empty when the server could not start.
    const std::string& display() const { return display_; }
    const std::string& authority() const { return authority_; }

    // Once the clients are done with the authority file (the process ends with _Exit, past destructors).
    void removeItsFiles() const
    {
        if (authority_.empty()) return;
        unlink(authority_.c_str());
        rmdir(authority_.substr(0, authority_.rfind('/')).c_str());
    }

private:
    bool listenOn(int n)
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
        std::memcpy(address.sun_path + 1, name.data(), name.size()); // sun_path[0] == 0: abstract
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(listener_, 16) == 0)
            return true;
        close(listener_);
        listener_ = -1;
        return false;
    }

    [[noreturn]] static void refuseEach(int listener, const std::string& authority)
    {
        for (;;) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            shutdown(client, SHUT_RD); // kept open: a closed one is seen before the write, and fails quietly
            const int letGo = open(authority.c_str(), O_WRONLY | O_CLOEXEC);
            if (letGo >= 0) close(letGo); // the client reads an empty authority file and writes its setup
        }
    }

    int listener_ = -1;
    std::string display_, authority_;
};

// Each way the engine opens a connection, and whether it failed as it does where no display is reachable.
struct Opener {
    const char* name;
    std::function<bool()> failedAsUnreachable;
};

const Opener kOpeners[] = {
    {"OwnXErrors::open", [] { return qx::gfx::OwnXErrors::open() == nullptr; }},
    {"displayReachable", [] { return !qx::gfx::displayReachable(); }},
    {"Platform::create", [] { return qx::gfx::Platform::create()->offscreen(); }},
    {"ShmWindowPresenter::open", [] { return qx::gfx::ShmWindowPresenter::open() == nullptr; }},
    {"X11InputBackend::Open", [] { return qx::X11InputBackend::Open() == nullptr; }},
    {"DialogWindow",
     [] {
         try {
             qx::desktop::DialogWindow dialog(120, 80, "refused");
             return false;
         } catch (const qx::Error&) {
             return true;
         }
     }},
};

void PrintTo(const Opener& opener, std::ostream* out) { *out << opener.name; }

[[noreturn]] void openOnARefusingServer(const Opener& opener)
{
    alarm(120); // an open stuck on the authority file
    const RefusingServer server;
    if (server.display().empty()) {
        server.removeItsFiles();
        std::fprintf(stderr, "no refusing server\n");
        std::_Exit(2);
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("XAUTHORITY", server.authority().c_str(), 1);
    const bool failed = opener.failedAsUnreachable();
    server.removeItsFiles();
    if (failed) std::_Exit(0);
    std::fprintf(stderr, "%s did not fail as with no display\n", opener.name);
    std::_Exit(1);
}

class DroppedConnection : public ::testing::TestWithParam<Opener> {
protected:
    void SetUp() override
    {
        setenv("QX_HEADLESS", "0", 1);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_P(DroppedConnection, TheOpenFailsAsWithNoDisplayAndTheProcessGoesOn)
{
    EXPECT_EXIT(openOnARefusingServer(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(EachOpener, DroppedConnection, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<Opener>& o) {
                             std::string name;
                             for (const char* c = o.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

} // namespace
