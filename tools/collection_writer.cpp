#include "collection_writer.h"

#include "build_error.h"
#include "core/sqlite.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace builder {

QString table_name(int index, int count)
{
    const int width = qMax(2, int(QString::number(count).size()));
    return QStringLiteral("%1").arg(index + 1, width, 10, QLatin1Char('0'));
}

CollectionWriter::CollectionWriter(const QString &target)
    : m_target(QFileInfo(target).absoluteFilePath())
{
    const QFileInfo info(m_target);
    if (info.isDir()) {
        throw BuildError(QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(m_target)));
    }
    // The temporary file sits in the target's folder so that the final rename
    // stays on one file system and replaces the target in one step.
    m_file = std::make_unique<QTemporaryFile>(info.absolutePath() + QLatin1String("/.") + info.fileName() +
                                              QLatin1String(".XXXXXX.tmp"));
    if (!m_file->open()) {
        throw BuildError(QStringLiteral("cannot create a file in %1: %2")
                             .arg(QDir::toNativeSeparators(info.absolutePath()), m_file->errorString()));
    }
    m_file->close();

    try {
        m_connection = std::make_unique<core::Connection>(m_file->fileName(), core::Connection::Mode::ReadWriteCreate);
        // A failed build throws the whole file away, so a rollback journal buys
        // nothing; a large page cache keeps the single transaction in memory.
        m_connection->execute(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA cache_size = -65536; BEGIN"));
    } catch (const core::DatabaseError &error) {
        throw BuildError(
            QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_file->fileName()), error.message()));
    }
}

CollectionWriter::~CollectionWriter()
{
    // The connection closes before the temporary file is removed.
    m_connection.reset();
}

void CollectionWriter::begin_table(const QString &table)
{
    const QString quoted = core::quote_identifier(table);
    try {
        m_connection->execute(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                                             "tom TEXT NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL)")
                                  .arg(quoted));
        m_insert_sql = QStringLiteral("INSERT INTO %1 (name, tom, title, content) VALUES (?, ?, ?, ?)").arg(quoted);
    } catch (const core::DatabaseError &error) {
        throw BuildError(QStringLiteral("cannot create table %1: %2").arg(quoted, error.message()));
    }
}

void CollectionWriter::add_row(const QByteArray &name, const QByteArray &tom, const QByteArray &title,
                               const QByteArray &content)
{
    Q_ASSERT(!m_insert_sql.isEmpty());
    try {
        // core::Statement cannot be reset, and SQLite refuses new bindings on a
        // statement that has run, so every row gets its own prepared INSERT.
        // Preparing costs microseconds; the bound values are what matters.
        core::Statement insert(m_connection->handle(), m_insert_sql);
        insert.bind(1, name);
        insert.bind(2, tom);
        insert.bind(3, title);
        insert.bind(4, content);
        insert.step();
    } catch (const core::DatabaseError &error) {
        throw BuildError(QStringLiteral("cannot write a row: %1").arg(error.message()));
    }
}

void CollectionWriter::commit()
{
    try {
        m_connection->execute(QStringLiteral("COMMIT"));
        m_connection->close();
    } catch (const core::DatabaseError &error) {
        throw BuildError(
            QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(m_target), error.message()));
    }

    // QTemporaryFile creates the file private to its owner; a collection is a
    // document like any other the user saves.
    m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
    std::error_code error;
    std::filesystem::rename(QFileInfo(m_file->fileName()).filesystemAbsoluteFilePath(),
                            QFileInfo(m_target).filesystemAbsoluteFilePath(), error);
    if (error) {
        throw BuildError(QStringLiteral("cannot rename the finished database to %1: %2")
                             .arg(QDir::toNativeSeparators(m_target), QString::fromStdString(error.message())));
    }
    m_file->setAutoRemove(false);
}

} // namespace builder
