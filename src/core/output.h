#pragma once

// The export file name and text, the about text and the program version.

#include <QByteArray>
#include <QString>

namespace core {

inline const QString program_version = QStringLiteral("2025.08.31");

// saved_files/H1_H2_H3.html, with commas, full stops and double quotes taken
// out of the volume and asterisks out of the title; a name too long for the
// file system is shortened as `fitting_file_name` does.
QString export_file_name(const QString &name, const QString &tom, const QString &title);

// The longest file name, in bytes of UTF-8, that the program writes. File
// systems allow 255; the save's temporary file adds seven to the name.
inline constexpr qsizetype max_file_name_bytes = 248;
inline constexpr int file_name_hash_digits = 8;

// `stem` + `ending` when that fits in max_file_name_bytes. Otherwise the
// stem is cut at a character boundary and followed by "~", the first eight
// hexadecimal digits of the SHA-256 of the whole name in UTF-8, and
// `ending`, so that names that differ only past the cut stay different.
QString fitting_file_name(const QString &stem, const QString &ending);

// The exported page as UTF-8 bytes without a byte-order mark; every line
// break, those inside the content included, is `line_break`.
QByteArray export_text(const QString &name, const QString &tom, const QString &title, const QByteArray &content,
                       const QByteArray &line_break);

// The platform's text line break: CR LF on Windows, LF elsewhere.
QByteArray platform_line_break();

// The about box's text; an empty author, e-mail or site is said to be unset.
QString about_text(const QString &author, const QString &email, const QString &site);

// The status bar's word when nothing opens the help page.
inline const QString help_failed_text = QStringLiteral("Не удалось открыть справку: ");

} // namespace core
