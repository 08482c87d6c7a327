#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class QTemporaryFile;

namespace core {
class Connection;
} // namespace core

namespace builder {

// The name of table `index` (0-based) out of `count`: zero-padded numbers
// ("01", "02", ...), so that the byte order of the names is the order of the parts.
QString table_name(int index, int count);

// Writes a collection database. Every table is one part of the collection with
// the columns (id INTEGER PRIMARY KEY, name, tom, title, content), all text.
// Everything goes into a temporary file beside the target inside one
// transaction; commit() renames it into place, and a writer destroyed without
// commit() removes it, so a failed build never leaves a half-written database.
class CollectionWriter
{
public:
    explicit CollectionWriter(const QString &target);
    ~CollectionWriter();
    Q_DISABLE_COPY_MOVE(CollectionWriter)

    // Creates the table that the following rows go to.
    void begin_table(const QString &table);
    // All four values are UTF-8 text.
    void add_row(const QByteArray &name, const QByteArray &tom, const QByteArray &title, const QByteArray &content);
    void commit();

private:
    QString m_target;
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<core::Connection> m_connection;
    QString m_insert_sql;
};

} // namespace builder
