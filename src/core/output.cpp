// The export of an article to an HTML file, its file name, the about box
// text and the program version.

#include "output.h"

#include "paths.h"
#include "reading.h"

#include <QCryptographicHash>
#include <QStringList>

namespace core {

QString export_file_name(const QString &name, const QString &tom, const QString &title)
{
    QString volume = tom;
    volume.remove(QLatin1Char(',')).remove(QLatin1Char('.')).remove(QLatin1Char('"'));
    QString heading = title;
    heading.remove(QLatin1Char('*'));
    QString file = name + QLatin1Char('_') + volume + QLatin1Char('_') + heading;
    // The headings come from the collection: whatever they hold, the file
    // lands directly in saved_files/, under the same name on every platform.
    for (QChar &c : file) {
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    return export_folder + fitting_file_name(file, QStringLiteral(".html"));
}

QString fitting_file_name(const QString &stem, const QString &ending)
{
    const QString whole = stem + ending;
    const QByteArray bytes = whole.toUtf8();
    if (bytes.size() <= max_file_name_bytes) {
        return whole;
    }
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(file_name_hash_digits));
    const qsizetype room = max_file_name_bytes - 1 - file_name_hash_digits - ending.toUtf8().size();
    // Whole characters only: a surrogate pair is kept or dropped together.
    qsizetype used = 0;
    qsizetype kept = 0;
    while (kept < stem.size()) {
        const qsizetype units = stem.at(kept).isHighSurrogate() && kept + 1 < stem.size() ? 2 : 1;
        const qsizetype size = QStringView(stem).mid(kept, units).toUtf8().size();
        if (used + size > room) {
            break;
        }
        used += size;
        kept += units;
    }
    return stem.left(kept) + QLatin1Char('~') + hash + ending;
}

namespace {

// Written as text: every line feed becomes the platform's line break; one
// that already is a CR LF pair stays as it is.
void append_as_text(QByteArray &out, const QByteArray &text, const QByteArray &line_break)
{
    if (line_break == "\n") {
        out += text;
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += line_break;
        } else {
            out += text[i];
        }
    }
}

} // namespace

QByteArray export_text(const QString &name, const QString &tom, const QString &title, const QByteArray &content,
                       const QByteArray &line_break)
{
    QStringList head{
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta charset=\"UTF-8\">"),
        QStringLiteral("</head>"),
        QStringLiteral("<style>"),
        QStringLiteral("table {font-size:100%;}"),
        QStringLiteral("a:link {text-decoration: none;}"),
        QStringLiteral("a:hover {color: blue; background-color: transparent; text-decoration: underline;}"),
        QStringLiteral("</style>"),
        QStringLiteral("<body style=\"font-size:175%;\" link=\"red\" vlink=\"red\">"),
        QStringLiteral("<div>"),
        QStringLiteral("<header>"),
    };
    head += article_heading_lines(name, tom, title);
    head += {
        QStringLiteral("</header>"),
        QStringLiteral("</div>"),
        QStringLiteral("<hr>"),
        QStringLiteral("<br>"),
    };
    QByteArray out;
    out.reserve(content.size() + 1024);
    // The headings come from the collection and may hold line feeds of
    // their own, as the content does.
    for (const QString &line : head) {
        append_as_text(out, line.toUtf8(), line_break);
        out += ' ' + line_break;
    }
    out += "<div>" + line_break;
    append_as_text(out, content, line_break);
    out += line_break;
    out += "</div> " + line_break + "</body> " + line_break + "</html>" + line_break;
    return out;
}

QByteArray platform_line_break()
{
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

QString about_text(const QString &author, const QString &email, const QString &site)
{
    return QStringList{
        QString(),
        QStringLiteral("Версия программы: ") + program_version,
        QString(),
        QStringLiteral("Автор программы ") + (author.isEmpty() ? QStringLiteral("не указан") : author),
        QString(),
        QStringLiteral("Эл. почта: ") + (email.isEmpty() ? QStringLiteral("не задана") : email),
        QStringLiteral("Сайт:   ") + (site.isEmpty() ? QStringLiteral("не задан") : site + QLatin1Char('/')),
        QString(),
        QStringLiteral("Просьба о замеченных ошибках в программе"),
        QStringLiteral("и опечатках в текстах сообщать автору"),
        QString(),
    }
        .join(QLatin1Char('\n'));
}

} // namespace core
