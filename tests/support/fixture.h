#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>

#include <vector>

namespace fixture {

struct Article
{
    QString name;
    QString tom;
    QString title;
    QString content;
};

struct Table
{
    QString name;
    std::vector<Article> articles;
    // Extra columns after content, each filled with a constant.
    QStringList extra_columns;
};

// Writes a collection database with the given tables (leading column "id").
void write_collection(const QString &path, const std::vector<Table> &tables);

// Runs SQL against a database file opened read-write.
void execute(const QString &path, const QString &sql);

QByteArray file_bytes(const QString &path);
// Replaces the file with `bytes`; false when it could not be written.
bool write_file(const QString &path, const QByteArray &bytes);

// A lock file as the program's run lock (QLockFile) writes it: process id,
// program name, host name, machine id and boot id, a line each.
QByteArray lock_file_bytes(qint64 pid, const QByteArray &program,
                           const QByteArray &host = QSysInfo::machineHostName().toUtf8(),
                           const QByteArray &machine = QSysInfo::machineUniqueId());
// The id of a process that has just ended.
qint64 ended_process_id();

Article article(const char *name, const char *tom, const char *title, const char *content = "<p>текст</p>");

// The page the article view is given for `article`, written out here line by
// line, so that any change to the bytes of a page shows.
QString page(const Article &article);

// A fresh temporary folder made the working directory while it lives: the
// program addresses every file relative to it.
class RunFolder
{
public:
    RunFolder();
    ~RunFolder();
    Q_DISABLE_COPY_MOVE(RunFolder)

    QString path() const { return m_dir.path(); }
    QString file_path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace fixture
