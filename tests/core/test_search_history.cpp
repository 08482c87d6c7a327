// The search history file's shape: what the strings of a file read back as,
// and the bytes the queries are written as.

#include "core/search_history.h"
#include "core/settings_json.h"

#include <QTest>

class TestSearchHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void writes_data();
    void writes();
};

void TestSearchHistory::reads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<bool>("complete");
    QTest::newRow("empty history") << QByteArray("[]") << QStringList() << true;
    QTest::newRow("queries in the file's order")
        << QByteArray(R"(["\u043f\u0430\u043a\u0435\u0442", "словарь"])")
        << QStringList{QStringLiteral("пакет"), QStringLiteral("словарь")} << true;
    // A null QString compares equal to an empty one, so QString() stands for the "" entry. Reading
    // neither removes duplicates nor drops blanks.
    QTest::newRow("repeated and empty queries kept")
        << QByteArray(R"(["a", "", "a"])") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("a")} << true;
    // The strings around a foreign entry are still returned; a false complete tells the caller
    // that something in the file was left out.
    QTest::newRow("a number among the strings passed over")
        << QByteArray(R"(["a", 5, "b"])") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << false;
    // Only strings directly in the outer array count: "c" and "d" sit inside other values and are
    // not lifted out.
    QTest::newRow("null, true, an array and an object passed over")
        << QByteArray(R"([null, true, ["c"], {"q": "d"}, "b"])") << QStringList{QStringLiteral("b")} << false;
    // The list is as empty as for "[]", and only the flag tells the two apart.
    QTest::newRow("no string at all") << QByteArray("[1, 2]") << QStringList() << false;
}

void TestSearchHistory::reads()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, queries);
    QFETCH(bool, complete);
    const std::optional<QJsonValue> value = core::parse_settings_json(json);
    // Checked before toArray(), which gives an empty array for any other type and would make a
    // wrong parse look like an empty history.
    QVERIFY(value && value->isArray());
    const core::SearchHistoryRead read = core::parse_search_history(value->toArray());
    QCOMPARE(read.queries, queries);
    QCOMPARE(read.complete, complete);
}

void TestSearchHistory::writes_data()
{
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no query") << QStringList() << QByteArray("[]");
    QTest::newRow("oldest first, Cyrillic escaped") << QStringList{QStringLiteral("пакет"), QStringLiteral("a \"b\"")}
                                                    << QByteArray(R"(["\u043f\u0430\u043a\u0435\u0442", "a \"b\""])");
    QTest::newRow("repeated and empty queries kept")
        << QStringList{QStringLiteral("a"), QString(), QStringLiteral("a")} << QByteArray(R"(["a", "", "a"])");
}

void TestSearchHistory::writes()
{
    QFETCH(QStringList, queries);
    QFETCH(QByteArray, bytes);
    const QByteArray written = core::write_settings_json(core::search_history_json(queries));
    QCOMPARE(written, bytes);
    // What is written reads back as it was, whole.
    const core::SearchHistoryRead read = core::parse_search_history(core::parse_settings_json(written)->toArray());
    QCOMPARE(read.queries, queries);
    // The writer puts out nothing but strings, so a history the program saved itself must never
    // read back as incomplete.
    QVERIFY(read.complete);
}

QTEST_GUILESS_MAIN(TestSearchHistory)
#include "test_search_history.moc"
