/*
 * Sets up what a test finds on disk and what it expects back: SQLite collections, raw files, lock
 * file contents and the HTML of an article page. The functions share no state and each opens and
 * closes its own file or connection. RunFolder is the exception, as it changes the working
 * directory of the whole process, so relative paths given to the other functions resolve inside it
 * while it lives.
 */
#include "fixture.h"

#include "core/sqlite.h"

#include <QDir>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

void write_collection(const QString &path, const std::vector<Table> &tables)
{
    core::Connection db(path, core::Connection::Mode::ReadWriteCreate);
    // One transaction spans the tables and rows, so they become visible together at the COMMIT.
    db.execute(QStringLiteral("BEGIN"));
    for (const Table &table : tables) {
        QString columns = QStringLiteral("id INTEGER PRIMARY KEY, name TEXT, tom TEXT, title TEXT, content TEXT");
        // One placeholder for each Article field. The id is left out of the INSERT, so SQLite
        // numbers the rows of a new table 1, 2, 3 in the order of the articles.
        QString values = QStringLiteral("?, ?, ?, ?");
        // Definitions and values grow together: one extra column gives the values "?, ?, ?, ?,
        // 'extra'", so the bind positions 1 to 4 never move.
        for (const QString &extra : table.extra_columns) {
            columns += QStringLiteral(", ") + core::quote_identifier(extra) + QStringLiteral(" TEXT");
            values += QStringLiteral(", 'extra'");
        }
        const QString quoted = core::quote_identifier(table.name);
        db.execute(QStringLiteral("CREATE TABLE ") + quoted + QLatin1Char('(') + columns + QLatin1Char(')'));
        // The order must match both the binds below and the values above: four bound fields first,
        // then the extra columns.
        QStringList names{QStringLiteral("name"), QStringLiteral("tom"), QStringLiteral("title"),
                          QStringLiteral("content")};
        for (const QString &extra : table.extra_columns) {
            names << core::quote_identifier(extra);
        }
        for (const Article &article : table.articles) {
            core::Statement insert(db.handle(), QStringLiteral("INSERT INTO ") + quoted + QLatin1Char('(') +
                                                    names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                                    values + QLatin1Char(')'));
            insert.bind(1, article.name);
            insert.bind(2, article.tom);
            insert.bind(3, article.title);
            insert.bind(4, article.content);
            insert.step();
        }
    }
    db.execute(QStringLiteral("COMMIT"));
}

void execute(const QString &path, const QString &sql)
{
    core::Connection db(path, core::Connection::Mode::ReadWriteCreate);
    db.execute(sql);
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives the same empty array as an empty file.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

Article article(const char *name, const char *tom, const char *title, const char *content)
{
    return {QString::fromUtf8(name), QString::fromUtf8(tom), QString::fromUtf8(title), QString::fromUtf8(content)};
}

QString page(const Article &article)
{
    QString title = article.title;
    // A title "Name [1]" gets a link around the 1 inside the brackets, while "[2]" stays as it is.
    // The replacements work on copies, so the article keeps its own text.
    title.replace(QStringLiteral("[1]"), QStringLiteral("[<a href=\"#1\" name=\"_1\">1</a>]"));
    QString content = article.content;
    content.replace(QStringLiteral("#000000"), QStringLiteral("#888888"));
    // The join puts a newline between the lines but none after the closing html tag.
    return QStringList{
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta charset=\"UTF-8\">"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<div>"),
        QStringLiteral("<header>"),
        QStringLiteral("<h2 style=\"text-align:center;\">─═ ") + article.name + QStringLiteral(" ═─</h2>"),
        QStringLiteral("<h4 style=\"text-align:center;\">─ ") + article.tom + QStringLiteral(" ─</h4>"),
        QStringLiteral("<h4 style=\"text-align:center;\">") + title + QStringLiteral("</h4>"),
        QStringLiteral("</header>"),
        QStringLiteral("</div>"),
        QStringLiteral("<hr>"),
        QStringLiteral("<br>"),
        QStringLiteral("<div>"),
        content,
        QStringLiteral("</div>"),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    }
        .join(QLatin1Char('\n'));
}

RunFolder::RunFolder()
    : m_previous(QDir::currentPath())
{
    // The old directory was read in the initialiser, before this change, so the destructor can
    // return to it.
    QDir::setCurrent(m_dir.path());
}

RunFolder::~RunFolder()
{
    // This runs before the members are destroyed, so the process has left the folder when
    // QTemporaryDir removes it.
    QDir::setCurrent(m_previous);
}

QByteArray lock_file_bytes(qint64 pid, const QByteArray &program, const QByteArray &host, const QByteArray &machine)
{
    // The boot id is always that of the running system; the other four lines come from the caller.
    return QByteArray::number(pid) + '\n' + program + '\n' + host + '\n' + machine + '\n' + QSysInfo::bootUniqueId() +
           '\n';
}

qint64 ended_process_id()
{
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips the exit handlers and the flushing of stdio
    // buffers it inherited from the test.
    if (child == 0) {
        ::_exit(0);
    }
    // Waiting also reaps the child; until then it would remain as a zombie and its id would still
    // exist.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace fixture
