/*
 * Mounts a size-limited tmpfs and fills it to a chosen number of free blocks. A non-empty m_folder
 * marks a live mount: mount sets it only on success, the size queries return -1 without it, and
 * unmount clears it. Mount must therefore come before fill.
 */
#include "small_filesystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallFileSystem::~SmallFileSystem()
{
    unmount();
}

bool SmallFileSystem::mount(const QString &folder, qint64 bytes, QString *error)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        *error = QStringLiteral("cannot mount a tmpfs on %1: %2").arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_folder = folder;
    return true;
}

int SmallFileSystem::free_blocks() const
{
    struct statvfs status = {};
    if (m_folder.isEmpty() || statvfs(QFile::encodeName(m_folder).constData(), &status) != 0) {
        return -1;
    }
    // Counted in units of f_frsize, the value block_size returns.
    return int(status.f_bavail);
}

qint64 SmallFileSystem::block_size() const
{
    struct statvfs status = {};
    if (m_folder.isEmpty() || statvfs(QFile::encodeName(m_folder).constData(), &status) != 0) {
        return -1;
    }
    return qint64(status.f_frsize);
}

bool SmallFileSystem::fill(int blocks, const QString &name)
{
    const qint64 block = block_size();
    if (block <= 0) {
        return false;
    }
    m_filler = m_folder + QLatin1Char('/') + name;
    const int fd = ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    // Whole blocks until the disk is full, then as many given back.
    const QByteArray chunk(int(block), 'f');
    qint64 size = 0;
    ssize_t written = 0;
    while ((written = ::write(fd, chunk.constData(), size_t(chunk.size()))) > 0) {
        size += written;
    }
    // Only a full disk is the expected end of the loop; another write error makes the call fail.
    const bool full = written < 0 && errno == ENOSPC;
    // With 4096-byte blocks, 40960 bytes written and 3 blocks wanted, the file shrinks to 40960 -
    // 12288 = 28672 bytes. A partly written last block is rounded away first, and asking for more
    // than was written stops at 0.
    const bool shrunk = ::ftruncate(fd, off_t(qMax<qint64>(0, size / block * block - blocks * block))) == 0;
    ::close(fd);
    // The count is measured again, as the arithmetic alone does not prove it.
    return full && shrunk && free_blocks() == blocks;
}

bool SmallFileSystem::remove_filler()
{
    return m_filler.isEmpty() || QFile::remove(m_filler);
}

bool SmallFileSystem::unmount()
{
    if (m_folder.isEmpty()) {
        return true;
    }
    const QByteArray folder = QFile::encodeName(m_folder);
    // A process that still holds a file there must not keep the mount alive.
    const bool done = ::umount2(folder.constData(), 0) == 0 || ::umount2(folder.constData(), MNT_DETACH) == 0;
    // Cleared even after a failure, so the destructor does not try again.
    m_folder.clear();
    return done;
}
