#include "watched_fifo.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WatchedFifo::WatchedFifo(const QString &path)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    m_created = ::mkfifo(name.constData(), 0644) == 0;
    if (!m_created) {
        return;
    }
    m_thread = std::thread([state = m_state, name] {
        while (!state->done) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
            if (!state->done) {
                state->opened = true;
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
}

WatchedFifo::~WatchedFifo()
{
    was_opened();
}

bool WatchedFifo::was_opened()
{
    if (m_thread.joinable()) {
        m_state->done = true;
        // A reader of our own lets the waiting open go through. When the
        // pipe has lost its name (a file was renamed over it) nobody can
        // open it any more, and the thread is let go.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            m_thread.join();
            ::close(fd);
        } else {
            m_thread.detach();
        }
    }
    return m_state->opened;
}
