/*
 * Checks how tables are divided among shards by estimated size, and how many threads are chosen
 * for filling. The plan rows give table estimates and a shard count; where an exact plan is
 * expected it is compared as text, and after that every plan must pass the same structural checks.
 * The thread rows set an environment variable through a scope object that puts the earlier value
 * back, so one row cannot affect the next.
 */
#include "core/search_shards.h"
#include "core/threads.h"

#include <QTest>
#include <QThread>

#include <limits>

namespace {

using Estimates = std::vector<core::TableEstimate>;

// An estimate with an empty rowid name has nothing to cut by, so its table must stay in one part
// whatever its size.
core::TableEstimate whole(double bytes)
{
    return {bytes, QString(), 0, 0};
}

// Both low and high are rowids inside the table: 1 and 3 stand for three rows.
core::TableEstimate rows(double bytes, qint64 low, qint64 high)
{
    return {bytes, QStringLiteral("rowid"), low, high};
}

// A part covers from up to but not including to. A missing bound means open on that side, and with
// both missing the part is the whole table.
core::ShardPart part(int table, std::optional<qint64> from = std::nullopt, std::optional<qint64> to = std::nullopt)
{
    return {table, from, to};
}

// Turns a plan into text such as "0[,251) | 0[251,501)", with a bar between shards and nothing
// printed for an open bound, so a failed comparison shows both plans.
QString describe(const core::ShardPlan &plan)
{
    QStringList shards;
    for (const std::vector<core::ShardPart> &parts : plan) {
        QStringList text;
        for (const core::ShardPart &p : parts) {
            text << QStringLiteral("%1[%2,%3)")
                        .arg(p.table)
                        .arg(p.from ? QString::number(*p.from) : QString())
                        .arg(p.to ? QString::number(*p.to) : QString());
        }
        shards << text.join(QLatin1Char(' '));
    }
    return shards.join(QStringLiteral(" | "));
}

// Sets the variable for one scope. Both members read the old state before the constructor body
// changes it, and m_had is kept apart because an unset variable and an empty one both give empty
// bytes.
class FillThreads
{
public:
    explicit FillThreads(const QByteArray &value)
        : m_had(qEnvironmentVariableIsSet("TARVELIN_FILL_THREADS"))
        , m_previous(qgetenv("TARVELIN_FILL_THREADS"))
    {
        // isNull rather than isEmpty: a null array means unset, while QByteArray("") really sets
        // an empty value, which is a case of its own.
        if (value.isNull()) {
            qunsetenv("TARVELIN_FILL_THREADS");
        } else {
            qputenv("TARVELIN_FILL_THREADS", value);
        }
    }
    ~FillThreads()
    {
        if (m_had) {
            qputenv("TARVELIN_FILL_THREADS", m_previous);
        } else {
            qunsetenv("TARVELIN_FILL_THREADS");
        }
    }
    Q_DISABLE_COPY_MOVE(FillThreads)

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace

class TestSearchShards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plan_data();
    void plan();
    void thread_count_data();
    void thread_count();
};

void TestSearchShards::plan_data()
{
    QTest::addColumn<Estimates>("tables");
    QTest::addColumn<int>("shards");
    // Empty: only the properties every plan has are checked.
    QTest::addColumn<core::ShardPlan>("expected");

    QTest::newRow("one thread keeps every table whole")
        << Estimates{rows(100, 1, 10), whole(100)} << 1 << core::ShardPlan{{part(0), part(1)}};
    QTest::newRow("equal tables split between tables") << Estimates{whole(100), whole(100), whole(100), whole(100)} << 2
                                                       << core::ShardPlan{{part(0), part(1)}, {part(2), part(3)}};
    // A quarter of 1000 rows is 250, so the cuts fall at 251, 501 and 751. The first part has no
    // lower bound and the last no upper one, so rowids outside the estimated range are still
    // covered.
    QTest::newRow("one large table split by rowid")
        << Estimates{rows(1000, 1, 1000)} << 4
        << core::ShardPlan{{part(0, {}, 251)}, {part(0, 251, 501)}, {part(0, 501, 751)}, {part(0, 751)}};
    // Even cuts at 300, 600 and 900 of 1200 bytes would all fall inside table 1, which spans 100
    // to 1100. They can only move to its ends, which leaves three shards of the four allowed.
    QTest::newRow("a table without rowid stays whole") << Estimates{rows(100, 1, 10), whole(1000), rows(100, 1, 10)}
                                                       << 4 << core::ShardPlan{{part(0)}, {part(1)}, {part(2)}};
    // Each shard should hold 200 of 600 bytes. The first cut falls inside table 0, at one byte per
    // row before rowid 201, and the second, at 400, exactly between tables 1 and 2.
    QTest::newRow("split inside a table and between tables")
        << Estimates{rows(300, 1, 300), whole(100), rows(200, 11, 30)} << 3
        << core::ShardPlan{{part(0, {}, 201)}, {part(0, 201), part(1)}, {part(2)}};
    QTest::newRow("more shards than rows")
        << Estimates{rows(30, 1, 3)} << 8 << core::ShardPlan{{part(0, {}, 2)}, {part(0, 2, 3)}, {part(0, 3)}};
    QTest::newRow("empty tables join the run they fall in")
        << Estimates{rows(0, 0, 0), whole(100), rows(0, 0, 0), whole(100), rows(0, 0, 0)} << 2
        << core::ShardPlan{{part(0), part(1), part(2)}, {part(3), part(4)}};
    QTest::newRow("no bytes at all") << Estimates{whole(0), whole(0)} << 8 << core::ShardPlan{{part(0), part(1)}};
    QTest::newRow("no tables") << Estimates{} << 8 << core::ShardPlan{};
    // The distance between these bounds is 2^64 - 1, too large for qint64, so a plain signed
    // subtraction would overflow. Only the general checks apply here.
    QTest::newRow("the widest rowid range")
        << Estimates{rows(1e6, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()), whole(1)} << 8
        << core::ShardPlan{};
    // The table with low and high both 100 cannot be cut: the checks below ask for a bound above
    // 100 and at most 100 at once.
    QTest::newRow("uneven tables, many shards")
        << Estimates{rows(5000, 1, 5000), whole(10), rows(70, -5, 2), whole(3000), rows(900, 100, 100), whole(1)} << 8
        << core::ShardPlan{};
}

void TestSearchShards::plan()
{
    QFETCH(Estimates, tables);
    QFETCH(int, shards);
    QFETCH(core::ShardPlan, expected);
    const core::ShardPlan plan = core::plan_shards(tables, shards);
    // An empty expected plan normally means that none is given; with no tables it is the real
    // answer and is still compared.
    if (!expected.empty() || tables.empty()) {
        QCOMPARE(describe(plan), describe(expected));
    }
    QVERIFY(plan.size() <= size_t(std::max(shards, 1)));
    // Read one after the other, the parts are every table in order, each
    // table's parts one after the other, with no rowid left out.
    std::vector<core::ShardPart> parts;
    for (const std::vector<core::ShardPart> &shard : plan) {
        QVERIFY(!shard.empty());
        parts.insert(parts.end(), shard.begin(), shard.end());
    }
    // The number of the table that has to come next. It moves on at the first part of each table,
    // so a skipped, repeated or reordered table fails.
    int table = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const core::ShardPart &p = parts[i];
        const bool first = i == 0 || parts[i - 1].table != p.table;
        if (first) {
            QCOMPARE(p.table, table++);
            QVERIFY(!p.from);
        } else {
            QCOMPARE(p.from, parts[i - 1].to);
        }
        QVERIFY(!p.from || !p.to || *p.from < *p.to);
        const bool last = i + 1 == parts.size() || parts[i + 1].table != p.table;
        QCOMPARE(!p.to, last);
        if (p.from || p.to) {
            QVERIFY(!tables[size_t(p.table)].rowid_name.isEmpty());
            // A cut at low would leave the part before it without rows, and one above high would
            // do the same to the part after it.
            QVERIFY(!p.from || *p.from > tables[size_t(p.table)].low);
            QVERIFY(!p.to || *p.to <= tables[size_t(p.table)].high);
        }
    }
    QCOMPARE(table, int(tables.size()));
}

void TestSearchShards::thread_count_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<int>("threads");
    // The cap of eight applies only to the default; a valid number in the variable is taken as it
    // is, as the row with 12 shows.
    const int cores = std::min(core::available_cores(), 8);
    QTest::newRow("unset") << QByteArray() << cores;
    QTest::newRow("one") << QByteArray("1") << 1;
    QTest::newRow("three") << QByteArray("3") << 3;
    QTest::newRow("more than eight") << QByteArray("12") << 12;
    QTest::newRow("blanks around") << QByteArray(" 2 ") << 2;
    QTest::newRow("zero ignored") << QByteArray("0") << cores;
    QTest::newRow("negative ignored") << QByteArray("-4") << cores;
    QTest::newRow("no number ignored") << QByteArray("eight") << cores;
    QTest::newRow("number with text ignored") << QByteArray("4x") << cores;
    QTest::newRow("empty ignored") << QByteArray("") << cores;
}

void TestSearchShards::thread_count()
{
    QFETCH(QByteArray, variable);
    QFETCH(int, threads);
    // Needs a name: an unnamed temporary would put the old value back before the count is read. It
    // also does so when a failed check returns early.
    const FillThreads set(variable);
    QCOMPARE(core::fill_thread_count(), threads);
    QVERIFY(core::available_cores() >= 1);
    QVERIFY(core::available_cores() <= std::max(1, QThread::idealThreadCount()));
}

QTEST_GUILESS_MAIN(TestSearchShards)
#include "test_search_shards.moc"
