#include "core/fts_tokenizer.h"
#include "core/sqlite.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Instances = std::vector<std::tuple<QString, qint64, qint64>>;

Instances instances(core::Connection &db, const char *table)
{
    core::Statement statement(
        db.handle(),
        QStringLiteral("SELECT term, doc, offset FROM temp.%1 ORDER BY doc, offset").arg(QLatin1String(table)));
    Instances result;
    while (statement.step()) {
        result.emplace_back(statement.value(0).to_string(), statement.value(1).to_integer(),
                            statement.value(2).to_integer());
    }
    return result;
}

} // namespace

class TestFtsTokenizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void same_tokens_as_unicode61_data();
    void same_tokens_as_unicode61();
    void highlight_marks_the_original_text();
};

void TestFtsTokenizer::same_tokens_as_unicode61_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("russian with yo") << QByteArray("Ёжик и ЁЛКА, всё ещё: чёрный-кот.");
    QTest::newRow("markup") << QByteArray("<p style=\"color:#000000\">Мир <b>книги</b></p>");
    QTest::newRow("separators of russian text") << QByteArray("«мир» — свет – тьма… “а” „б” c\xc2\xa0"
                                                              "d");
    QTest::newRow("latin diacritics") << QByteArray("café naïve Ærø ÉCOLE");
    QTest::newRow("other cyrillic letters") << QByteArray("Ѐлка ђак іграшка Ґанок ӂ");
    QTest::newRow("letter after fast letters") << QByteArray("мирé словоѐ xyzü");
    QTest::newRow("combining marks") << QByteArray("е\xcc\x88ж a\xcc\x81");
    QTest::newRow("cjk, emoji, ligature") << QByteArray("漢字 😀мир ﬁnal");
    QTest::newRow("zero-width space and BOM") << QByteArray("мир\xe2\x80\x8bсвет \xef\xbb\xbfслово");
    QTest::newRow("digits and mixed") << QByteArray("2025 год 3D-модель x86_64 x²y");
    QTest::newRow("invalid utf-8") << QByteArray("мир \xd0 свет \xff\xfe ок \xd1");
    // unicode61 reads continuation bytes after a complete character as part
    // of it: an en dash with two of them reads as a letter.
    QTest::newRow("separators with stray continuation bytes")
        << QByteArray("x \xe2\x80\x93\x80\x80y \xc2\xab\x80\x80z \xe2\x80\xa6\xbf\xbfw \xd1\x91\x80\x80v");
    QTest::newRow("empty") << QByteArray("");
}

void TestFtsTokenizer::same_tokens_as_unicode61()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    core::Connection db(dir.filePath(QStringLiteral("t.db")), core::Connection::Mode::ReadWriteCreate);
    core::register_folding_tokenizer(db.handle());
    db.execute(QStringLiteral("CREATE VIRTUAL TABLE ours USING fts5(x, tokenize = 'unicode61_yo');"
                              "CREATE VIRTUAL TABLE plain USING fts5(x);"
                              "CREATE VIRTUAL TABLE temp.ours_v USING fts5vocab(main, ours, instance);"
                              "CREATE VIRTUAL TABLE temp.plain_v USING fts5vocab(main, plain, instance);"));
    // unicode61 on the text with "ё" already read as "е" is what ours must give.
    QByteArray folded = text;
    folded.replace("\xd1\x91", "\xd0\xb5").replace("\xd0\x81", "\xd0\xb5");
    for (const auto &[table, bytes] : {std::pair{"ours", text}, std::pair{"plain", folded}}) {
        core::Statement insert(db.handle(), QStringLiteral("INSERT INTO %1(x) VALUES (?)").arg(QLatin1String(table)));
        insert.bind(1, bytes);
        insert.step();
    }
    const Instances ours = instances(db, "ours_v");
    QCOMPARE(ours, instances(db, "plain_v"));
    if (!text.isEmpty()) {
        QVERIFY(!ours.empty());
    }
}

void TestFtsTokenizer::highlight_marks_the_original_text()
{
    QTemporaryDir dir;
    core::Connection db(dir.filePath(QStringLiteral("t.db")), core::Connection::Mode::ReadWriteCreate);
    core::register_folding_tokenizer(db.handle());
    db.execute(QStringLiteral("CREATE VIRTUAL TABLE t USING fts5(x, tokenize = 'unicode61_yo');"));
    core::Statement insert(db.handle(), QStringLiteral("INSERT INTO t(x) VALUES (?)"));
    insert.bind(1, QStringLiteral("<p>Ёжик и ёлка, ёж и ежевика, café Ѐлка</p>"));
    insert.step();
    for (const QString &query : {QStringLiteral("\"ежик\""), QStringLiteral("\"ЁЖИК\"")}) {
        core::Statement select(db.handle(), QStringLiteral("SELECT highlight(t, 0, '[', ']') FROM t WHERE x MATCH ?"));
        select.bind(1, query);
        QVERIFY(select.step());
        QCOMPARE(select.value(0).to_string(), QStringLiteral("<p>[Ёжик] и ёлка, ёж и ежевика, café Ѐлка</p>"));
    }
    core::Statement prefix(db.handle(), QStringLiteral("SELECT highlight(t, 0, '[', ']') FROM t WHERE x MATCH ?"));
    prefix.bind(1, QStringLiteral("\"еж\"* AND \"cafe\""));
    QVERIFY(prefix.step());
    QCOMPARE(prefix.value(0).to_string(), QStringLiteral("<p>[Ёжик] и ёлка, [ёж] и [ежевика], [café] Ѐлка</p>"));
}

QTEST_GUILESS_MAIN(TestFtsTokenizer)
#include "test_fts_tokenizer.moc"
