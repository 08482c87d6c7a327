#pragma once

#include <QByteArray>
#include <QString>

namespace core {

inline const QString program_version = QStringLiteral("2025.08.31");
// The maker's site and how to reach the author.
inline const QString site_address = QStringLiteral("https://tarvelin.example");
inline const QString contact_email = QStringLiteral("author@tarvelin.example");
inline const QString author_name = QStringLiteral("Тарвелин");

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
