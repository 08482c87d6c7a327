/*
 * Observes a running program from outside and collects the reference data to check it against. One
 * part reads row counts, content size and first titles from the collection's SQLite file; another
 * takes memory and CPU figures from /proc by process id. Accessibility keeps one Python helper
 * process for its lifetime, and its lookups and clicks pass through ask(), which sends one JSON
 * line and blocks until one line comes back. The /proc readers report a missing value as -1, while
 * a helper that fails to start or stops answering throws Failure.
 */
#include "program_probe.h"

#include "core/articles.h"
#include "core/sqlite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

namespace bench {

QStringList table_names(const QString &path)
{
    core::Connection db(path, core::Connection::Mode::ReadOnly);
    QStringList names;
    // An underscore is a wildcard in LIKE, so it is escaped: only names that begin with "sqlite_"
    // are left out, not a table called "sqlites".
    core::Statement statement(db.handle(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                          "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (statement.step()) {
        names << statement.value(0).to_string();
    }
    return names;
}

Collection read_collection(const QString &path, int titles_wanted)
{
    const QStringList names = table_names(path);
    core::Connection db(path, core::Connection::Mode::ReadOnly);
    Collection collection;
    for (const QString &name : std::as_const(names)) {
        const QString table = core::quote_identifier(name);
        // length() counts characters in text but bytes in a blob, hence the cast: in UTF-8 "ё"
        // counts as 2, not 1. Over an empty table sum() is NULL, which coalesce turns into 0.
        core::Statement totals(db.handle(), QStringLiteral("SELECT count(*), coalesce(sum(length(CAST(content AS "
                                                           "BLOB))), 0) FROM ") +
                                                table);
        totals.step();
        collection.articles += totals.value(0).to_integer();
        collection.content_bytes += totals.value(1).to_integer();

        // The same read as the program's, so the same row order.
        core::Statement rows(db.handle(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 5000"));
        TableStart start;
        while (rows.step() && start.titles.size() < titles_wanted) {
            const QString row_name = rows.value(core::FieldName).to_string();
            const QString row_tom = rows.value(core::FieldTom).to_string();
            if (start.name.isEmpty()) {
                start.name = row_name;
                start.tom = row_tom;
            }
            const QString title = rows.value(core::FieldTitle).to_string();
            // The first row sets the name and tom, and later rows count only if both match. Rows
            // (A, 1, x), (A, 1, x), (B, 1, y), (A, 1, z) give the titles x and z.
            if (row_name == start.name && row_tom == start.tom && !start.titles.contains(title)) {
                start.titles << title;
            }
        }
        // A table without rows still adds an entry, with no titles, so the check below fails only
        // when the file has no tables.
        collection.tables.push_back(start);
    }
    if (collection.tables.empty()) {
        throw Failure(QStringLiteral("the collection %1 has no tables").arg(path));
    }
    return collection;
}

qint64 status_kb(qint64 pid, const char *key)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The colon makes the whole key match, not just the start of a longer one. From "VmHWM:
    // 5120 kB" the trimmed rest is "5120 kB", and its first word gives 5120.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

qint64 cpu_ticks(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The name in parentheses may hold blanks: count the fields after it.
    const QByteArray stat = file.readAll();
    // The +2 skips the parenthesis and the blank after it, so index 0 is the process state, field
    // 3 of the line. Indexes 11 and 12 are then fields 14 and 15, user and system time in clock
    // ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

qint64 main_thread_ns(qint64 pid)
{
    // The main thread's id equals the process id, so the same number fills both places in the
    // path.
    QFile file(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    bool ok = false;
    const qint64 ns = file.readAll().split(' ').first().toLongLong(&ok);
    return ok ? ns : -1;
}

PeakWatcher::PeakWatcher(qint64 pid)
    : m_thread([this, pid] {
        while (!m_stop) {
            // VmHWM is the kernel's own high-water mark, so a short peak between two samples still
            // shows in the next one. Once the process is gone the -1 does not replace a recorded
            // peak.
            const qint64 hwm = status_kb(pid, "VmHWM");
            if (hwm > m_peak_kb) {
                m_peak_kb = hwm;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    })
{
}

PeakWatcher::~PeakWatcher()
{
    m_stop = true;
    // The loop uses this object's members, so it has to end before they are destroyed. The wait
    // can last a whole sleep, about 20 ms.
    m_thread.join();
}

Accessibility::Accessibility(const QProcessEnvironment &environment)
{
    m_helper.setProcessEnvironment(environment);
    m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_helper.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TARVELIN_LOAD_HELPER)});
    if (!m_helper.waitForStarted(10000)) {
        throw Failure(QStringLiteral("the accessibility helper did not start"));
    }
}

Accessibility::~Accessibility()
{
    // The helper sees end of input and has five seconds to exit before it is killed.
    m_helper.closeWriteChannel();
    if (!m_helper.waitForFinished(5000)) {
        m_helper.kill();
        m_helper.waitForFinished();
    }
}

QJsonObject Accessibility::ask(const QJsonObject &request)
{
    m_helper.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QElapsedTimer timer;
    timer.start();
    // Buffered lines are checked first, so a reply sent just before the helper exits is still
    // read. Waiting in one-second slices lets the state and the 60-second limit be checked again.
    while (!m_helper.canReadLine()) {
        if (m_helper.state() != QProcess::Running || timer.elapsed() > 60000) {
            throw Failure(QStringLiteral("the accessibility helper stopped answering"));
        }
        m_helper.waitForReadyRead(1000);
    }
    // A line that is not a JSON object becomes an empty object, which callers see as "found" being
    // false.
    return QJsonDocument::fromJson(m_helper.readLine()).object();
}

std::optional<Found> Accessibility::find(const QString &role, const QString &name, bool prefix, bool description,
                                         bool in_tree, int limit)
{
    const QJsonObject reply =
        ask({{QStringLiteral("op"), QStringLiteral("find")},
             {QStringLiteral("role"), role},
             {QStringLiteral("name"), name},
             {QStringLiteral("match"), prefix ? QStringLiteral("prefix") : QStringLiteral("exact")},
             {QStringLiteral("field"), description ? QStringLiteral("description") : QStringLiteral("name")},
             {QStringLiteral("scope"), in_tree ? QStringLiteral("tree") : QStringLiteral("window")},
             {QStringLiteral("limit"), limit}});
    if (!reply.value(QStringLiteral("found")).toBool()) {
        return std::nullopt;
    }
    const QJsonArray rect = reply.value(QStringLiteral("rect")).toArray();
    // The rectangle arrives as x, y, width, height.
    return Found{reply.value(QStringLiteral("name")).toString(),
                 QRect(rect.at(0).toInt(), rect.at(1).toInt(), rect.at(2).toInt(), rect.at(3).toInt())};
}

std::optional<QString> Accessibility::progress()
{
    const QJsonObject reply = ask({{QStringLiteral("op"), QStringLiteral("progress")}});
    if (!reply.value(QStringLiteral("found")).toBool()) {
        return std::nullopt;
    }
    return reply.value(QStringLiteral("name")).toString();
}

std::optional<Accessibility::Tabs> Accessibility::tabs()
{
    const QJsonObject reply = ask({{QStringLiteral("op"), QStringLiteral("tabs")}});
    if (!reply.value(QStringLiteral("found")).toBool()) {
        return std::nullopt;
    }
    Tabs tabs;
    tabs.current = reply.value(QStringLiteral("current")).toString();
    for (const QJsonValue &label : reply.value(QStringLiteral("tabs")).toArray()) {
        tabs.labels << label.toString();
    }
    return tabs;
}

std::optional<QString> Accessibility::current_tab()
{
    const QJsonObject reply = ask({{QStringLiteral("op"), QStringLiteral("tab")}});
    if (!reply.value(QStringLiteral("found")).toBool()) {
        return std::nullopt;
    }
    return reply.value(QStringLiteral("current")).toString();
}

void Accessibility::click(const QPoint &point)
{
    if (!ask({{QStringLiteral("op"), QStringLiteral("click")},
              {QStringLiteral("x"), point.x()},
              {QStringLiteral("y"), point.y()}})
             .value(QStringLiteral("found"))
             .toBool()) {
        throw Failure(QStringLiteral("the click at %1, %2 did not reach the X server").arg(point.x()).arg(point.y()));
    }
}

} // namespace bench
