// SQLite helpers: quoted names, table names, file URIs and set-up.

#include "sqlite.h"

#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace core {

namespace {

// Wraps SQLite's C interface so that handles are released by destructors and failures surface as
// DatabaseError. A Connection opens a path through file_uri, with a query chosen from the file's
// header; a Statement then borrows the raw handle, takes bound values, and gives back columns as
// Value copies that outlive the row. Columns may be read only after step() has returned true.
// Since a Statement keeps just a pointer to the connection, it must not be run once that
// connection is closed. Process-wide settings have to come before the first connection.
[[noreturn]] void throw_error(sqlite3 *db)
{
    throw DatabaseError(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
}

} // namespace

// The base class holds a UTF-8 copy for what(), while message() returns the text without
// converting it back.
DatabaseError::DatabaseError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

// Like the other factories, sets the type and the one field that goes with it. The rest keep their
// defaults, so to_integer() on a text value gives 0 rather than a conversion.
Value Value::integer(qint64 value)
{
    Value v;
    v.m_type = Type::Integer;
    v.m_integer = value;
    return v;
}

Value Value::real(double value)
{
    Value v;
    v.m_type = Type::Real;
    v.m_real = value;
    return v;
}

Value Value::text(QByteArray utf8)
{
    Value v;
    v.m_type = Type::Text;
    v.m_bytes = std::move(utf8);
    return v;
}

Value Value::blob(QByteArray bytes)
{
    Value v;
    v.m_type = Type::Blob;
    v.m_bytes = std::move(bytes);
    return v;
}

// Stricter than SQL in one way and looser in another: integer 1 and real 1.0 differ because the
// types do, while two nulls are equal.
bool operator==(const Value &a, const Value &b)
{
    if (a.m_type != b.m_type) {
        return false;
    }
    switch (a.m_type) {
    case Value::Type::Null:
        return true;
    case Value::Type::Integer:
        return a.m_integer == b.m_integer;
    case Value::Type::Real:
        return a.m_real == b.m_real;
    case Value::Type::Text:
    case Value::Type::Blob:
        return a.m_bytes == b.m_bytes;
    }
    return false;
}

// A name a"b becomes "a""b"; left single, the inner quote would end the name and the rest would be
// read as SQL.
QString quote_identifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString main_table(const QString &name)
{
    return QStringLiteral("\"main\".") + quote_identifier(name);
}

QString temp_table(const QString &name)
{
    return QStringLiteral("\"temp\".") + quote_identifier(name);
}

Statement::Statement(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // The null tail argument means that only the first statement of the text is compiled. On
    // failure SQLite leaves m_stmt null, so nothing leaks although a throwing constructor never
    // reaches the destructor.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        throw_error(db);
    }
    // Blank or comment-only SQL prepares without an error yet yields no statement, which the calls
    // below could not run.
    if (!m_stmt) {
        throw DatabaseError(QStringLiteral("empty statement"));
    }
}

Statement::~Statement()
{
    // The return code only repeats the error of the last run, which step() has already thrown. A
    // destructor must not throw it again.
    sqlite3_finalize(m_stmt);
}

// Positions count from 1, while columns count from 0. After step(), call reset() before binding
// again, otherwise SQLite refuses the bind and this throws.
void Statement::bind(int position, const QString &text)
{
    bind(position, text.toUtf8());
}

void Statement::bind(int position, const QByteArray &utf8_text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning; the QString overload relies
    // on it, as its UTF-8 buffer is a temporary.
    if (sqlite3_bind_text64(m_stmt, position, utf8_text.constData(), sqlite3_uint64(utf8_text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
        throw_error(m_db);
    }
}

void Statement::bind(int position, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, position, value) != SQLITE_OK) {
        throw_error(m_db);
    }
}

void Statement::bind(int position, const Value &value)
{
    int rc = SQLITE_OK;
    switch (value.type()) {
    case Value::Type::Null:
        rc = sqlite3_bind_null(m_stmt, position);
        break;
    case Value::Type::Integer:
        rc = sqlite3_bind_int64(m_stmt, position, value.to_integer());
        break;
    case Value::Type::Real:
        rc = sqlite3_bind_double(m_stmt, position, value.to_real());
        break;
    case Value::Type::Text:
        // The text overload throws on its own failure, so rc has nothing to report and the check
        // below is skipped.
        bind(position, value.bytes());
        return;
    case Value::Type::Blob:
        rc = sqlite3_bind_blob64(m_stmt, position, value.bytes().constData(), sqlite3_uint64(value.bytes().size()),
                                 SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) {
        throw_error(m_db);
    }
}

// Anything but a row or the end throws, a busy database and an interrupt() included. Stepping
// again after false would start the statement over, so callers stop there.
bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw_error(m_db);
}

int Statement::column_count() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::column_name(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

Value Statement::value(int column) const
{
    // The type is asked before any column is read, because SQLite leaves it undefined after a
    // conversion.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return Value::real(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT: {
        // The text is fetched before its length: fetching may convert it to UTF-8, and the byte
        // count must be that of the result. The explicit length keeps embedded zero bytes, and the
        // copy is needed because SQLite's buffer lasts only until the next step.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return Value::text(QByteArray(text, sqlite3_column_bytes(m_stmt, column)));
    }
    case SQLITE_BLOB: {
        // A zero-length blob comes as a null pointer with length 0, which gives an empty array;
        // the value is still a blob, not a null.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return Value::blob(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return Value();
    }
}

std::vector<Row> Statement::fetch_all()
{
    std::vector<Row> rows;
    const int columns = column_count();
    while (step()) {
        Row row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            row.push_back(value(c));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

void configure_sqlite()
{
    // Refused once SQLite has started; the settings are then those it
    // started with, which change speed only.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

// Reads the header bytes directly, so the answer is known before a connection exists. A file that
// cannot be opened or is shorter than 20 bytes counts as not WAL, and the later open reports the
// trouble.
bool database_in_wal_mode(const QString &path)
{
    QFile file;
    if (!open_regular_file(file, path)) {
        return false;
    }
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && (header[18] == 2 || header[19] == 2);
}

QByteArray read_only_uri_query(const QString &path)
{
    // An immutable database is read without locks and without its -wal and
    // -shm files, so nothing is created beside it, on read-only media too.
    // What a writer still holds in a -wal file is not seen, and a change
    // made to the file while it is open is not noticed.
    return database_in_wal_mode(path) ? QByteArray("mode=ro&immutable=1") : QByteArray("mode=ro");
}

QByteArray file_uri(const QString &path, const QByteArray &query)
{
    // SQLite reads the path part of a file: URI with %XX escapes decoded, so
    // encoding everything but unreserved characters and "/" keeps any name intact.
    QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    QByteArray uri = "file:";
#ifdef Q_OS_WIN
    // A drive letter needs the authority form: file:///C:/...
    uri += "///";
#endif
    // "/" is exempt so that folders stay separated: /data/50% a#1.db becomes
    // /data/50%25%20a%231.db. Unescaped, the "#" would cut the path short.
    uri += QUrl::toPercentEncoding(absolute, "/");
    // The query is appended as it stands, so its caller must already have encoded it.
    if (!query.isEmpty()) {
        uri += '?' + query;
    }
    return uri;
}

Connection::Connection(const QString &path, Mode mode)
{
    // Without SQLITE_OPEN_URI the "file:" text could be taken as a plain file name.
    const int flags =
        SQLITE_OPEN_URI | (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QByteArray uri = file_uri(path, mode == Mode::ReadOnly ? read_only_uri_query(path) : QByteArray());
    check_open(sqlite3_open_v2(uri.constData(), &m_db, flags, nullptr));
}

Connection::Connection(InMemory)
{
    check_open(sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
}

// Closes the handle itself on failure, since it is called from constructors and a throw there
// skips the destructor.
void Connection::check_open(int rc)
{
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails, and the message belongs to it,
        // so it is copied before close().
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        close();
        throw DatabaseError(message);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

Connection::~Connection()
{
    close();
}

// Runs the statements in order and stops at the first that fails; the effects of earlier ones stay
// unless the SQL opened a transaction.
void Connection::execute(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message has to be copied before sqlite3_free releases it; freeing null is harmless.
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

void Connection::add_counter_function(const char *name, qint64 *next)
{
    // Captures nothing, so it converts to the C function pointer SQLite wants; the counter travels
    // as user data instead. With *next at 5, a call returns 5 and leaves 6. The function is not
    // declared deterministic, which would let SQLite reuse one result for several rows.
    const auto count = [](sqlite3_context *context, int, sqlite3_value **) {
        qint64 *value = static_cast<qint64 *>(sqlite3_user_data(context));
        sqlite3_result_int64(context, (*value)++);
    };
    // Direct only: a view or trigger of the file cannot call it.
    if (sqlite3_create_function_v2(m_db, name, 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, next, count, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
        throw_error(m_db);
    }
}

// The interrupted work ends with a DatabaseError thrown by step() or execute() in the thread that
// runs it. With nothing running, later statements are unaffected.
void Connection::interrupt()
{
    sqlite3_interrupt(m_db);
}

// May be called repeatedly: the null handle makes the destructor's call after an explicit close do
// nothing.
void Connection::close()
{
    // _v2 so that a statement still alive somewhere cannot keep the close from happening.
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

} // namespace core
