// The maker's site and details: what settings/site.json makes of the
// built-in values.

#include "core/settings_json.h"
#include "core/site.h"

#include <QTest>

class TestSite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void site_file_data();
    void site_file();
};

void TestSite::site_file_data()
{
    QTest::addColumn<QByteArray>("json"); // null: no file
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("author");
    QTest::addColumn<int>("timeout_ms");
    // Built-in values come from the build, so every row is stated in them.
    const core::SiteSettings built_in = core::built_in_site_settings();
    const QString site = built_in.site;
    const QString email = built_in.email;
    const QString author = built_in.author;

    QTest::newRow("no file: the built-in values") << QByteArray() << site << email << author << 5000;
    QTest::newRow("not an object: the built-in values")
        << QByteArray(R"(["https://a.example"])") << site << email << author << 5000;
    QTest::newRow("every key set") << QByteArray(R"({"site": "https://a.example", "email": "me@example.org", )"
                                                 R"("author": "\u0410\u0432\u0442\u043e\u0440", "timeout_ms": 250})")
                                   << QStringLiteral("https://a.example") << QStringLiteral("me@example.org")
                                   << QStringLiteral("Автор") << 250;
    QTest::newRow("an empty site turns the check off, the rest stays")
        << QByteArray(R"({"site": ""})") << QString() << email << author << 5000;
    QTest::newRow("keys of the wrong type keep the built-in values")
        << QByteArray(R"({"site": 5, "email": null, "author": [], "timeout_ms": "x"})") << site << email << author
        << 5000;
    QTest::newRow("keys are named exactly")
        << QByteArray(R"({"Site": "https://a.example", "timeout": 250})") << site << email << author << 5000;
    QTest::newRow("no wait at all") << QByteArray(R"({"timeout_ms": 0})") << site << email << author << 0;
    QTest::newRow("a whole day's wait") << QByteArray(R"({"timeout_ms": 86400000})") << site << email << author
                                        << 86400000;
    QTest::newRow("longer than a day") << QByteArray(R"({"timeout_ms": 86400001})") << site << email << author << 5000;
    QTest::newRow("negative wait") << QByteArray(R"({"timeout_ms": -1})") << site << email << author << 5000;
    QTest::newRow("fraction of a millisecond")
        << QByteArray(R"({"timeout_ms": 2.5})") << site << email << author << 5000;
    QTest::newRow("a whole number written with an exponent")
        << QByteArray(R"({"timeout_ms": 1e3})") << site << email << author << 1000;
}

void TestSite::site_file()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, site);
    QFETCH(QString, email);
    QFETCH(QString, author);
    QFETCH(int, timeout_ms);
    QJsonValue value;
    if (!json.isNull()) {
        const std::optional<QJsonValue> parsed = core::parse_settings_json(json);
        QVERIFY(parsed);
        value = *parsed;
    }
    const core::SiteSettings settings = core::site_settings_from_json(value);
    QCOMPARE(settings.site, site);
    QCOMPARE(settings.email, email);
    QCOMPARE(settings.author, author);
    QCOMPARE(settings.timeout_ms, timeout_ms);
}

QTEST_GUILESS_MAIN(TestSite)
#include "test_site.moc"
