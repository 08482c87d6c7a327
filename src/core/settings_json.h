#pragma once

// Settings files as JSON: read within the limit, written in exact bytes, kept aside when unusable.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace core {

// Settings files larger than this are treated as unreadable. It leaves room
// for anything the program writes: Cyrillic text grows six times over as
// \u escapes.
inline constexpr qint64 max_settings_file_size = qint64(1) << 30;

// The limit in force: max_settings_file_size, unless the environment
// variable TARVELIN_SETTINGS_LIMIT gives a lower number of bytes. Only tests
// set it, to try the limit without writing a gigabyte.
qint64 settings_file_limit();

// Parses any JSON text, a top-level string or number included; nullopt when
// the text is not exactly one valid JSON value. A leading UTF-8 byte-order
// mark is passed over.
std::optional<QJsonValue> parse_settings_json(const QByteArray &text);

// The bytes of a settings file: ", " between elements, ": " between key and
// value, no indentation, no final line break, pure ASCII (\uXXXX escapes,
// lowercase hex, so never a byte-order mark), whole numbers written as digits.
QByteArray write_settings_json(const QJsonValue &value);

// True for a JSON number without a fractional part (18 and 18.0 alike).
bool is_whole_number(const QJsonValue &value);

struct SettingsRead
{
    enum class Status {
        Missing,    // no file of that name
        Unreadable, // a folder, too large, or reading failed
        Invalid,    // read, but not valid JSON
        Ok,
    };
    Status status = Status::Missing;
    QJsonValue value;
};

SettingsRead read_settings_file(const QString &path);

// Writes the whole file through QSaveFile, so a failed or interrupted write
// leaves the previous file as it was. False when the file could not be written.
bool write_settings_file(const QString &path, const QJsonValue &value);

// Replaces the file at `path` by `bytes` as a whole, or leaves it as it was
// and gives false: every file the program writes goes through here.
bool write_whole_file(const QString &path, const QByteArray &bytes);

// Keeps an unusable settings file out of harm's way beside itself, as
// `path`.broken, or .broken-2, .broken-3, … when that name is taken; an older
// copy is never overwritten. `move` renames the file (a folder too), otherwise
// it is copied. The new path, or nullopt when nothing could be kept.
std::optional<QString> preserve_broken_file(const QString &path, bool move);

} // namespace core
