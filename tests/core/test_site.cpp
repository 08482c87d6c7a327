// The maker's site and the update check's logic without a network: what
// settings/site.json makes of the built-in values, the judgement of the
// site's answer against the program's version, and the site as an address
// to ask.

#include "core/output.h"
#include "core/settings_json.h"
#include "core/site.h"

#include <QTest>
#include <QUrl>

using Kind = core::VersionVerdict::Kind;
// Lets the verdict's kind travel through Qt Test's data table, which stores column values as
// QVariant; addColumn<Kind> and QFETCH(Kind, ...) need the type declared here.
Q_DECLARE_METATYPE(Kind)

class TestSite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its _data slot by name and runs the test once for each row, so the
    // two names must change together.
    void site_file_data();
    void site_file();
    void judge_version_reply_data();
    void judge_version_reply();
    void update_site_data();
    void update_site();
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

    // QByteArray() is null, which site_file() takes as a missing file. An empty but non-null array
    // would go to the parser instead.
    QTest::newRow("no file: the built-in values") << QByteArray() << site << email << author << 5000;
    QTest::newRow("not an object: the built-in values")
        << QByteArray(R"(["https://a.example"])") << site << email << author << 5000;
    QTest::newRow("every key set") << QByteArray(R"({"site": "https://a.example", "email": "me@example.org", )"
                                                 R"("author": "\u0410\u0432\u0442\u043e\u0440", "timeout_ms": 250})")
                                   << QStringLiteral("https://a.example") << QStringLiteral("me@example.org")
                                   << QStringLiteral("Автор") << 250;
    // An empty string is of the right type, so it replaces the built-in site instead of falling
    // back to it. QString() matches it because a null and an empty QString compare equal.
    QTest::newRow("an empty site turns the check off, the rest stays")
        << QByteArray(R"({"site": ""})") << QString() << email << author << 5000;
    QTest::newRow("keys of the wrong type keep the built-in values")
        << QByteArray(R"({"site": 5, "email": null, "author": [], "timeout_ms": "x"})") << site << email << author
        << 5000;
    QTest::newRow("keys are named exactly")
        << QByteArray(R"({"Site": "https://a.example", "timeout": 250})") << site << email << author << 5000;
    QTest::newRow("no wait at all") << QByteArray(R"({"timeout_ms": 0})") << site << email << author << 0;
    // 24 * 60 * 60 * 1000 = 86400000 is the largest wait accepted. The next row, one millisecond
    // more, is expected to give the built-in 5000 and not a wait cut down to the limit.
    QTest::newRow("a whole day's wait") << QByteArray(R"({"timeout_ms": 86400000})") << site << email << author
                                        << 86400000;
    QTest::newRow("longer than a day") << QByteArray(R"({"timeout_ms": 86400001})") << site << email << author << 5000;
    QTest::newRow("negative wait") << QByteArray(R"({"timeout_ms": -1})") << site << email << author << 5000;
    QTest::newRow("fraction of a millisecond")
        << QByteArray(R"({"timeout_ms": 2.5})") << site << email << author << 5000;
    // The number counts by its value, not its spelling: 1e3 is the whole number 1000 and is taken,
    // while 2.5 above is neither rounded nor cut.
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
    // Stays a JSON null when the row has no file, so a missing file reaches
    // site_settings_from_json() as null and must yield the built-in values.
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

void TestSite::judge_version_reply_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("program");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("version");

    const QString mine = QStringLiteral("2025.08.31");
    // Shortens the rows in which a whole answer came and the program is at 2025.08.31. Where
    // `version` is left out, the verdict must carry an empty site version, as in the Malformed
    // rows below.
    auto row = [&](const char *tag, const QByteArray &body, Kind kind, const char *version = "") {
        QTest::newRow(tag) << true << body << mine << kind << QString::fromUtf8(version);
    };

    QTest::newRow("no answer") << false << QByteArray() << mine << Kind::Failed << QString();
    QTest::newRow("no whole answer, a version in what came")
        << false << QByteArray("\"2025.09.15\"") << mine << Kind::Failed << QString();

    row("equal version", "\"2025.08.31\"", Kind::NotNewer, "2025.08.31");
    row("later version", "\"2025.09.15\"", Kind::Newer, "2025.09.15");
    row("earlier version", "\"2024.12.31\"", Kind::NotNewer, "2024.12.31");
    // Versions are not checked as dates. The expected results fit dropping the dots and comparing
    // the digits as one number: 20250832 is one more than 20250831, while "2025.9.1" gives 202591
    // and so counts as older.
    row("later by one in the last digit", "\"2025.08.32\"", Kind::Newer, "2025.08.32");
    row("no leading zeros counts as older", "\"2025.9.1\"", Kind::NotNewer, "2025.9.1");
    row("leading zeros of the whole make no difference", "\"002025.08.31\"", Kind::NotNewer, "002025.08.31");
    // Without its dots this is 100000000, nine digits against the eight of 20250831, hence later
    // although its first part is only 1.
    row("more digits is later", "\"1.0.0.0.0.0.0.0.0\"", Kind::Newer, "1.0.0.0.0.0.0.0.0");
    // More than twenty digits do not fit a 64-bit integer, so the comparison must not go through
    // one.
    row("many digits, no overflow", "\"99999999999999999999999.1\"", Kind::Newer, "99999999999999999999999.1");
    // The mark's three UTF-8 bytes stand before the opening quote. They must be gone before the
    // JSON is parsed and must not show up in the reported version.
    row("byte-order mark before the version", "\xEF\xBB\xBF\"2025.09.15\"", Kind::Newer, "2025.09.15");
    row("byte-order mark and a line end around an equal version", "\xEF\xBB\xBF\"2025.08.31\"\r\n", Kind::NotNewer,
        "2025.08.31");
    row("white space around the text", " \"2025.09.15\" ", Kind::Newer, "2025.09.15");

    row("body not JSON", "<html>", Kind::Malformed);
    row("empty body", "", Kind::Malformed);
    row("an object", "{\"version\": \"2025.09.15\"}", Kind::Malformed);
    row("an array", "[\"2025.09.15\"]", Kind::Malformed);
    // The digits alone would make a later version, but the answer has to be a JSON string.
    row("a number", "20250915", Kind::Malformed);
    row("null", "null", Kind::Malformed);
    row("true", "true", Kind::Malformed);
    row("two texts", "\"2025.09.15\" \"2025.09.16\"", Kind::Malformed);
    row("letters", "\"v2025\"", Kind::Malformed);
    row("empty text", "\"\"", Kind::Malformed);
    row("dots only", "\"...\"", Kind::Malformed);
    row("a space inside", "\"2025. 09.15\"", Kind::Malformed);
    row("a sign", "\"-2025.09.15\"", Kind::Malformed);
    // These are Arabic-Indic digits in UTF-8. Unicode classes them as digits, so a test with
    // QChar::isDigit() would let them through; just 0 to 9 may count.
    row("digits other than ASCII", "\"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA5\"", Kind::Malformed);

    const qsizetype cap = core::max_version_reply;
    // The two quotes count towards the cap: cap - 2 ones plus the quotes make exactly `cap` bytes,
    // which is still accepted. The row after next adds one more digit and must be refused.
    const QByteArray at_cap = QByteArray(cap - 2, '1');
    QTest::newRow("text of the cap's size")
        << true << "\"" + at_cap + "\"" << mine << Kind::Newer << QString::fromLatin1(at_cap);
    QTest::newRow("one byte over the cap") << true << "\"" + at_cap + "1\"" << mine << Kind::Malformed << QString();

    // The site's answer is good here. A program version that cannot be compared also gives
    // Malformed, and the site's version is not reported.
    QTest::newRow("program version not a version")
        << true << QByteArray("\"2025.09.15\"") << QStringLiteral("v1") << Kind::Malformed << QString();
    QTest::newRow("this program's own version") << true << QByteArray("\"2025.08.31\"") << core::program_version
                                                << Kind::NotNewer << QStringLiteral("2025.08.31");
}

void TestSite::judge_version_reply()
{
    QFETCH(bool, answered);
    QFETCH(QByteArray, body);
    QFETCH(QString, program);
    QFETCH(Kind, kind);
    QFETCH(QString, version);

    // No answer becomes nullopt, whatever `body` holds, and must be judged Failed. An answer with
    // an empty body is a different case and is Malformed.
    const core::VersionVerdict verdict =
        core::judge_version_reply(answered ? std::optional(body) : std::nullopt, program);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.site_version, version);
}

void TestSite::update_site_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QUrl>("version_file");
    QTest::addColumn<QString>("root");

    // `version_file` and `root` are what version_file_url() and site_root() must make of the
    // address that update_site() returns.
    auto usable = [](const char *tag, const char *site, const char *version_file, const char *root) {
        QTest::newRow(tag) << QString::fromUtf8(site) << true << QUrl(QString::fromUtf8(version_file))
                           << QString::fromUtf8(root);
    };
    // The empty address and root merely fill the columns: update_site() returns before comparing
    // them when the site is refused.
    auto refused = [](const char *tag, const char *site) {
        QTest::newRow(tag) << QString::fromUtf8(site) << false << QUrl() << QString();
    };

    usable("https with a host", "https://example.org", "https://example.org/uploads/version.json",
           "https://example.org");
    usable("path, query and fragment give way", "https://example.org/some/page?x=1#top",
           "https://example.org/uploads/version.json", "https://example.org");
    usable("the port is kept", "https://127.0.0.1:8443/x", "https://127.0.0.1:8443/uploads/version.json",
           "https://127.0.0.1:8443");
    // The user name stays in the address that is asked but is left out of the root.
    usable("the root shows no user name", "https://me@example.org/", "https://me@example.org/uploads/version.json",
           "https://example.org");
    // QUrl turns the scheme to lower case, so capitals must not make an https site look like
    // another scheme.
    usable("scheme in capitals", "HTTPS://example.org", "https://example.org/uploads/version.json",
           "https://example.org");
    refused("plain http", "http://example.org");
    refused("another scheme", "ftp://example.org");
    refused("https without a host", "https://");
    refused("no scheme", "example.org");
    refused("not an address", "not a site");
    refused("empty", "");
}

void TestSite::update_site()
{
    QFETCH(QString, site);
    QFETCH(bool, usable);
    QFETCH(QUrl, version_file);
    QFETCH(QString, root);

    const std::optional<QUrl> url = core::update_site(site);
    QCOMPARE(url.has_value(), usable);
    // A refused site has no address to derive anything from, and dereferencing the empty optional
    // would be undefined.
    if (!url) {
        return;
    }
    QCOMPARE(core::version_file_url(*url), version_file);
    QCOMPARE(core::site_root(*url), root);
}

// Makes a QCoreApplication without a GUI. The class with Q_OBJECT lives in this .cpp file, so its
// moc output has to be included below.
QTEST_GUILESS_MAIN(TestSite)
#include "test_site.moc"
