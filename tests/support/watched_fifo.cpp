#include "watched_fifo.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WatchedFifo::WatchedFifo(const QString &path)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    m_created = ::mkfifo(name.constData(), 0644) == 0 && ::stat(name.constData(), &status) == 0;
    if (!m_created) {
        return;
    }
    m_device = quint64(status.st_dev);
    m_inode = quint64(status.st_ino);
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
        struct stat status;
        if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) && quint64(status.st_dev) == m_device &&
            quint64(status.st_ino) == m_inode) {
            m_thread.join();
        } else {
            m_thread.detach();
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return m_state->opened;
}
