#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// A named pipe for tests of code that must never open one, in this process
// or in a program it started. A thread waits to open the writing end, which
// happens whenever anyone opens the pipe for reading; it closes it again at
// once, so the reader meets the end of the file instead of waiting for good,
// and the open is recorded. A test that fails so still ends.
class WatchedFifo
{
public:
    explicit WatchedFifo(const QString &path);
    ~WatchedFifo();
    Q_DISABLE_COPY_MOVE(WatchedFifo)

    bool created() const { return m_created; }
    // True when the pipe was opened for reading before this call; stops the
    // watch.
    bool was_opened();

private:
    struct State
    {
        std::atomic<bool> done{false};
        std::atomic<bool> opened{false};
    };

    QString m_path;
    bool m_created = false;
    // The pipe's identity, to tell it from a file later renamed over it.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // Shared with the thread, which may outlive this object (see was_opened).
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};
