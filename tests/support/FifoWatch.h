// A FIFO named as a file to read that tells whether anyone opened it, without letting such an open hang.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qxtest {

// Counts the reading opens of a file closed since the watch began.
class ReadsClosed {
public:
    explicit ReadsClosed(const std::string& path)
    {
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_ < 0 || ::inotify_add_watch(watch_, path.c_str(), IN_CLOSE_NOWRITE) < 0)
            ADD_FAILURE() << "cannot watch " << path;
    }
    ~ReadsClosed()
    {
        if (watch_ >= 0) ::close(watch_);
    }
    ReadsClosed(const ReadsClosed&) = delete;
    ReadsClosed& operator=(const ReadsClosed&) = delete;

    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                reads_ += (e->mask & IN_CLOSE_NOWRITE) != 0;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return reads_;
    }

private:
    int watch_ = -1;
    int reads_ = 0;
};

// Opens the FIFO at path for writing until `stopping`: each reader that opens it gets a few bytes that are no
// image and the end of the file.
inline void keepWritingFifo(const std::string& path, const std::atomic<bool>& stopping)
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        (void)!::write(fd, "no image", 8);
        ::close(fd);
    }
}

// A FIFO that tells whether anyone opened it to read, without letting such an open hang: a writer thread
// keeps its other end waiting, and inotify sees every reading open closed again.
class FifoWatch {
public:
    explicit FifoWatch(std::string path) : path_(std::move(path)), made_(::mkfifo(path_.c_str(), 0600) == 0), reads_(path_)
    {
        if (!made_) ADD_FAILURE() << "no FIFO at " << path_;
        writer_ = std::thread([this] { keepWritingFifo(path_, stopping_); });
    }
    ~FifoWatch() { release(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // The reading opens closed since the watch began.
    int readsClosed() { return reads_.count(); }

private:
    // Ends the writer: a reading end opened here lets a waiting open go through.
    void release()
    {
        if (!writer_.joinable()) return;
        readsClosed();
        stopping_ = true;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0) ::close(fd);
    }

    std::string path_;
    bool made_;
    ReadsClosed reads_;
    std::atomic<bool> stopping_{false};
    std::thread writer_;
};

} // namespace qxtest
