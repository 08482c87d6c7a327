#pragma once

// Reading files within a size limit and writing them whole through QSaveFile.

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

class QFile;
class QUrl;

namespace core {

// No limit but what the file system allows.
inline constexpr qint64 any_file_size = std::numeric_limits<qint64>::max();

// The largest picture or style sheet an article may load.
inline constexpr qint64 max_article_resource_size = 32 * 1024 * 1024;

// True when `path` names a regular file, or a symbolic link to one, of at
// most `max_size` bytes. Every file the program opens by a name must be one:
// a device never ends, and opening a pipe waits for a writer that may never
// come, so either would hold the program for good.
bool regular_file_within(const QString &path, qint64 max_size = any_file_size);

// Opens `file` for reading when `path` is such a regular file; false, and
// `file` closed, otherwise. On POSIX the open does not wait (a pipe swapped
// in after the check would otherwise block it) and the open file is checked
// once more, so what was checked is what gets read.
bool open_regular_file(QFile &file, const QString &path, qint64 max_size = any_file_size);

// The bytes of a regular file of at most `max_size` bytes; nullopt for
// anything else or when reading fails. At most one byte past the limit is
// ever read, so a file that grows after the check is refused as well.
std::optional<QByteArray> read_regular_file(const QString &path, qint64 max_size);

// The local file that a resource of an article names: a relative name (the
// working folder's), a path, or a file: URL without a host. Empty for any
// other scheme, the network's among them.
QString resource_file(const QUrl &url);

// The bytes a data: URL carries (RFC 2397, base64 or percent-encoded);
// nullopt when `url` is not a well-formed data: URL.
std::optional<QByteArray> data_url_payload(const QUrl &url);

} // namespace core
