// Reading files within a size limit and writing them whole through QSaveFile.

#include "files.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace core {

bool regular_file_within(const QString &path, qint64 max_size)
{
    // QFileInfo follows symbolic links; isFile() is true for a regular file
    // only, never for a device, a pipe, a socket or a folder.
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.size() <= max_size;
}

// The path is checked before the open, and on Unix the descriptor after it, because the name may
// lead to another file by then.
bool open_regular_file(QFile &file, const QString &path, qint64 max_size)
{
    if (!regular_file_within(path, max_size)) {
        return false;
    }
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    // fstat() asks about the open descriptor, not the name. O_NONBLOCK matters only for the open
    // itself, so it is cleared before any read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > max_size ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    // Until this succeeds the descriptor belongs to this function, which closes it on each
    // failure; afterwards AutoCloseHandle leaves that to `file`.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

std::optional<QByteArray> read_regular_file(const QString &path, qint64 max_size)
{
    QFile file;
    if (!open_regular_file(file, path, max_size)) {
        return std::nullopt;
    }
    // The extra byte exposes a file that is too long: with a limit of 10, 11 bytes are asked for
    // and getting 11 means refusal. At any_file_size adding one would overflow.
    const QByteArray bytes = file.read(max_size < any_file_size ? max_size + 1 : max_size);
    if (bytes.size() > max_size || file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

QString resource_file(const QUrl &url)
{
    if (url.scheme().isEmpty()) {
        return url.path(QUrl::FullyDecoded);
    }
    // A host would make toLocalFile() return a network share path, so such a URL is refused.
    if (url.isLocalFile() && url.host().isEmpty()) {
        return url.toLocalFile();
    }
    return QString();
}

std::optional<QByteArray> data_url_payload(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    // data:[<media type>][;base64],<data>
    const QByteArray text = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = text.indexOf(',');
    if (comma < 0) {
        return std::nullopt;
    }
    // Percent-encoding is undone before base64, whose "+", "/" and "=" may arrive escaped:
    // "data:;base64,SGk%3D" becomes "SGk=" and then "Hi".
    const QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    if (!text.left(comma).toLower().endsWith(";base64")) {
        return data;
    }
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(data);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace core
