#pragma once

#include <QByteArray>
#include <QString>

namespace core {

inline const QString program_version = QStringLiteral("2025.08.31");

// saved_files/H1_H2_H3.html, with commas, full stops and double quotes taken
// out of the volume and asterisks out of the title.
QString export_file_name(const QString &name, const QString &tom, const QString &title);

// The exported page as UTF-8 bytes without a byte-order mark; every line
// break, those inside the content included, is `line_break`.
QByteArray export_text(const QString &name, const QString &tom, const QString &title, const QByteArray &content,
                       const QByteArray &line_break);

// The platform's text line break: CR LF on Windows, LF elsewhere.
QByteArray platform_line_break();

QString about_text(const QString &author, const QString &email, const QString &site);

} // namespace core
