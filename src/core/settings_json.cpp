// Settings files as JSON: read within the limit, written in exact bytes, kept aside when unusable.

#include "settings_json.h"

#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <charconv>
#include <cmath>

namespace core {

namespace {

void append_hex4(QByteArray &out, char16_t unit)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    out += digits[(unit >> 12) & 0xF];
    out += digits[(unit >> 8) & 0xF];
    out += digits[(unit >> 4) & 0xF];
    out += digits[unit & 0xF];
}

void append_string(QByteArray &out, const QString &text)
{
    out += '"';
    // Walking UTF-16 code units writes a character beyond U+FFFF as its
    // surrogate pair, which is what JSON's \u escapes call for.
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        default:
            if (unit < 0x20 || unit > 0x7F) {
                append_hex4(out, unit);
            } else {
                out += char(unit);
            }
        }
    }
    out += '"';
}

void append_number(QByteArray &out, double number)
{
    char buffer[400];
    std::to_chars_result result;
    if (std::isfinite(number) && std::trunc(number) == number) {
        result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 0);
    } else if (std::isfinite(number)) {
        result = std::to_chars(buffer, buffer + sizeof buffer, number);
    } else {
        // JSON has no infinity; a parsed value can never be one.
        out += "null";
        return;
    }
    out.append(buffer, result.ptr - buffer);
}

void append_value(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        if (value.toInteger(-1) == value.toInteger(0)) {
            // Stored as an integer: exact digits even beyond 2^53.
            out += QByteArray::number(value.toInteger());
        } else {
            append_number(out, value.toDouble());
        }
        break;
    case QJsonValue::String:
        append_string(out, value.toString());
        break;
    case QJsonValue::Array: {
        out += '[';
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            append_value(out, array.at(i));
        }
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        out += '{';
        const QJsonObject object = value.toObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first) {
                out += ", ";
            }
            first = false;
            append_string(out, it.key());
            out += ": ";
            append_value(out, it.value());
        }
        out += '}';
        break;
    }
    }
}

// The file's bytes, but no more than one past `limit`; `expected`, the size
// the file had, spares the reallocations.
QByteArray read_at_most(QFile &file, qint64 limit, qint64 expected)
{
    QByteArray text;
    text.reserve(qsizetype(qMin(expected, limit) + 1));
    char chunk[64 * 1024];
    while (text.size() <= limit) {
        const qint64 got = file.read(chunk, qMin<qint64>(sizeof chunk, limit + 1 - text.size()));
        if (got <= 0) {
            break;
        }
        text.append(chunk, qsizetype(got));
    }
    return text;
}

} // namespace

std::optional<QJsonValue> parse_settings_json(const QByteArray &text)
{
    // Windows editors start a UTF-8 file with a byte-order mark; it is no
    // part of the JSON text. Only one is dropped: a second is content.
    constexpr QByteArrayView byte_order_mark("\xEF\xBB\xBF");
    const QByteArrayView json = QByteArrayView(text).startsWith(byte_order_mark)
                                    ? QByteArrayView(text).sliced(byte_order_mark.size())
                                    : QByteArrayView(text);
    // QJsonDocument takes only an array or an object at the top. Wrapping the
    // text in brackets admits a top-level scalar; exactly one element must
    // come out, or "1, 2" would pass as well.
    QByteArray wrapped = '[' + json.toByteArray() + ']';
    // Qt's parser drops a raw U+FEFF inside a string and leaves a value that
    // no longer equals itself read back. Its escape is the same JSON text
    // (and, outside a string, as invalid as the raw character).
    wrapped.replace(byte_order_mark, "\\ufeff");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    const QJsonArray wrapper = document.array();
    if (wrapper.size() != 1) {
        return std::nullopt;
    }
    return wrapper.first();
}

QByteArray write_settings_json(const QJsonValue &value)
{
    QByteArray out;
    append_value(out, value);
    return out;
}

bool is_whole_number(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number;
}

qint64 settings_file_limit()
{
    bool ok = false;
    const qint64 lowered = qEnvironmentVariable("TARVELIN_SETTINGS_LIMIT").toLongLong(&ok);
    return ok && lowered >= 0 && lowered < max_settings_file_size ? lowered : max_settings_file_size;
}

SettingsRead read_settings_file(const QString &path)
{
    SettingsRead result;
    const QFileInfo info(path);
    if (!info.exists()) {
        return result;
    }
    result.status = SettingsRead::Status::Unreadable;
    const qint64 limit = settings_file_limit();
    if (!info.isFile() || info.size() > limit) {
        return result;
    }
    QFile file;
    if (!open_regular_file(file, path)) {
        return result;
    }
    // Read to the end but never past the limit: the file may have grown
    // since the size check.
    const QByteArray text = read_at_most(file, limit, info.size());
    if (text.size() > limit || file.error() != QFileDevice::NoError) {
        return result;
    }
    const std::optional<QJsonValue> value = parse_settings_json(text);
    if (!value) {
        result.status = SettingsRead::Status::Invalid;
        return result;
    }
    result.status = SettingsRead::Status::Ok;
    result.value = *value;
    return result;
}

bool write_settings_file(const QString &path, const QJsonValue &value)
{
    return write_whole_file(path, write_settings_json(value));
}

bool write_whole_file(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The write may only fill QSaveFile's buffer; the disk can turn out to
    // be full when the buffer goes out, and commit() does not notice a
    // failure there: it would put a short or empty file in place of the old
    // one. So the buffer is flushed and checked first.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return false;
    }
    return file.commit();
}

std::optional<QString> preserve_broken_file(const QString &path, bool move)
{
    for (int n = 1; n < 10000; ++n) {
        const QString candidate =
            path + QStringLiteral(".broken") + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString());
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()) {
            continue;
        }
        const bool kept = move ? QDir().rename(path, candidate) : QFile::copy(path, candidate);
        return kept ? std::optional<QString>(candidate) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace core
