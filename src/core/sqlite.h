#pragma once

// SQLite helpers: the error a failed read throws, quoted names, table names, file URIs and set-up.

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace core {

// A failure to read the collection or the search table. Mostly reported by
// SQLite and carrying SQLite's own message; the program raises it too, with
// a text of its own, where SQLite succeeded but what it gave cannot be used
// (a collection file emptied of its tables since the start, an FTS5 without
// what the search needs).
// Either way message() is fit to show the reader after the program's own
// words for what failed.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One column value as SQLite stored it. Text and blobs stay as raw bytes
// (text is UTF-8) so that reading a whole collection costs one copy per value;
// callers decode text only where they show it.
class Value
{
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    Value() = default;
    static Value integer(qint64 value);
    static Value real(double value);
    static Value text(QByteArray utf8);
    static Value blob(QByteArray bytes);

    Type type() const { return m_type; }
    bool is_null() const { return m_type == Type::Null; }
    bool is_text() const { return m_type == Type::Text; }
    qint64 to_integer() const { return m_integer; }
    double to_real() const { return m_real; }
    // The UTF-8 bytes of a text value, or the bytes of a blob.
    const QByteArray &bytes() const { return m_bytes; }
    QString to_string() const { return QString::fromUtf8(m_bytes); }

    friend bool operator==(const Value &a, const Value &b);

private:
    Type m_type = Type::Null;
    qint64 m_integer = 0;
    double m_real = 0;
    QByteArray m_bytes;
};

using Row = std::vector<Value>;

// "name" with every double quote doubled, for use wherever SQL names a table.
QString quote_identifier(const QString &name);
// A table of the named schema. SQLite looks for a name without a schema in
// the temp schema first, so a collection table that shares its name with the
// search table or one of its shadow tables would otherwise read as those.
QString main_table(const QString &name);
QString temp_table(const QString &name);

// A prepared statement; finalized when it goes out of scope.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Q_DISABLE_COPY_MOVE(Statement)

    void bind(int position, const QString &text);
    void bind(int position, const QByteArray &utf8_text);
    void bind(int position, qint64 value);
    // The value with its own type: text, blob, integer, real or NULL.
    void bind(int position, const Value &value);
    // Advances to the next row; false when the statement has finished.
    bool step();
    int column_count() const;
    QString column_name(int column) const;
    Value value(int column) const;
    // Reads every remaining row at once.
    std::vector<Row> fetch_all();
    // Makes the statement ready to run again; its bound values stay.
    void reset();

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// An open SQLite connection; closed when it goes out of scope.
class Connection
{
public:
    enum class Mode { ReadOnly, ReadWriteCreate };

    // Opens `path` through a file: URI, so that characters such as "?", "#"
    // or "%" in a folder name stay part of the path. A read-only connection
    // to a database in WAL mode takes it as immutable: SQLite would otherwise
    // create its -wal and -shm files beside it, and fail where it cannot.
    Connection(const QString &path, Mode mode);
    ~Connection();
    Q_DISABLE_COPY_MOVE(Connection)

    // A private database in memory, gone when the connection closes.
    struct InMemory
    {
    };
    explicit Connection(InMemory);

    sqlite3 *handle() const { return m_db; }
    // Runs one or more statements that return no rows.
    void execute(const QString &sql);
    // Makes the SQL function `name()` available on this connection: each
    // call returns `*next` and then adds one to it, so that an INSERT ...
    // SELECT can number its rows in the order it inserts them. `next` must
    // outlive the connection.
    void add_counter_function(const char *name, qint64 *next);
    // Makes the statement running on this connection fail with
    // "interrupted" as soon as it can. Safe from any thread while the
    // connection is open.
    void interrupt();
    void close();
    bool is_open() const { return m_db != nullptr; }

private:
    void check_open(int rc);

    sqlite3 *m_db = nullptr;
};

// Settings of SQLite for the whole process, made before SQLite starts (the
// first connection opened): no memory statistics, whose upkeep takes a lock
// of the whole process at every allocation and so makes connections working
// in threads of their own wait for each other.
void configure_sqlite();

// True when the header of the database file `path` says WAL mode (the file
// format's read version, byte 19, or its write version, byte 18, is 2).
bool database_in_wal_mode(const QString &path);

// The query of the URI a read-only connection to `path` opens.
QByteArray read_only_uri_query(const QString &path);

// The file: URI for `path` with every character that has a meaning in a URI
// percent-encoded; `query` is appended after "?" when not empty.
QByteArray file_uri(const QString &path, const QByteArray &query);

} // namespace core
