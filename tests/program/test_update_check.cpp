// The update check of the window against a loopback HTTPS server of the
// test's own: the request, the exchange's failures and time-outs, and the
// boxes; the judgement of the answers is core's (tests/core/test_site.cpp).

#include "core/appearance.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/settings_json.h"
#include "core/site.h"
#include "support/fixture.h"
#include "support/message_box_catcher.h"
#include "support/run_folder_test.h"
#include "support/window_support.h"
#include "tarvelin.h"

#include <QDesktopServices>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// A loopback HTTPS server that answers every request with one reply.
class VersionServer : public QObject
{
    Q_OBJECT

public:
    // The server takes its identity from the pair it is given, so the same class plays both the
    // trusted and the untrusted site. VerifyNone means that the client is not asked for a
    // certificate.
    VersionServer(const QSslCertificate &certificate, const QSslKey &key)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        // QSslServer queues a socket only after its TLS handshake, so this signal, and not
        // newConnection, comes when accept() has something to take.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &VersionServer::accept);
        // With no port named, the system picks a free one; port() tells which, and the tests build
        // the site's address from it.
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }

    // The reply is put together from these fields when a request arrives, so a test may change
    // them between two checks on the same server.
    int status = 200;
    QByteArray body;
    // When set, a request is still recorded but gets no answer, and the connection stays open.
    bool silent = false;
    // Whole request headers in order of arrival. A client that gives up during the handshake
    // leaves nothing here.
    QList<QByteArray> requests;

private:
    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // A request may arrive in pieces, so each connection gathers its own bytes. The
            // lambda's copy of the pointer keeps the buffer alive after accept() returns.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                // The blank line ends the headers. A GET has no body, so the request is complete
                // at this point.
                if (!buffer->contains("\r\n\r\n")) {
                    return;
                }
                requests << *buffer;
                if (silent) {
                    return;
                }
                // Content-Length is computed from the body, so that the client can tell a complete
                // answer. The reason phrase is the same for every status.
                socket->write("HTTP/1.1 " + QByteArray::number(status) +
                              " Whatever\r\nContent-Type: "
                              "application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Bytes still waiting are sent before the connection closes, so the reply is not
                // cut off.
                socket->disconnectFromHost();
            });
        }
    }

    QSslServer m_server;
};

// A loopback HTTP proxy that refuses every request and remembers what it was
// asked: set as the application's proxy, it sees every request the process
// makes, to any host.
class ProxyRecorder : public QObject
{
    Q_OBJECT

public:
    ProxyRecorder()
    {
        // This is a plain TCP server with no handshake to wait for, so newConnection is enough
        // here.
        connect(&m_server, &QTcpServer::newConnection, this, &ProxyRecorder::accept);
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }

    // Counted on connecting, before a byte is read, so 0 proves that nobody even reached the
    // proxy.
    int connections = 0;
    QList<QByteArray> requests;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (!buffer->contains("\r\n\r\n")) {
                    return;
                }
                // For an https address the client first sends a readable CONNECT line with host
                // and port, so the target can be checked without any TLS.
                requests << *buffer;
                // The refusal ends the client's attempt at once, instead of leaving it to wait for
                // its deadline.
                socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
};

} // namespace

// Client and servers share one thread: a server's slots run while the window's check waits in an
// event loop. The certificate pairs are made once in initTestCase and reused; the site file is
// rewritten by the tests, before they build their window.
class TestUpdateCheck : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestUpdateCheck()
        : fixture::RunFolderTest(
              {{QStringLiteral("t"),
                {{QStringLiteral("К"), QStringLiteral("Т"), QStringLiteral("С"), QStringLiteral("x")}},
                {}}})
    {
    }

private Q_SLOTS:
    void initTestCase();
    void replies_data();
    void replies();
    void failing_checks_data();
    void failing_checks();
    void site_settings();
    void without_a_site_nothing_is_asked_data();
    void without_a_site_nothing_is_asked();
    void newer_version_opens_the_site();
    void menu_variant();
    void close_during_the_wait_closes_the_window();

private:
    using Outcome = PrimaryWindow::UpdateOutcome;
    // The site a failing check asks: none of the test's own, a server that
    // has gone, or one whose certificate nobody trusts.
    enum class Server { None, Gone, Untrusted };
    // The program's deadline bounds only checks that fail or wait on purpose;
    // an answer comes long before it even on a loaded machine.
    void use_site(const QString &site, int timeout_ms = 60000);

    QTemporaryDir m_keys;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QSslCertificate m_untrusted;
    QSslKey m_untrusted_key;
};

namespace {

// Runs the openssl tool to write name.key and name.pem into the folder and loads both. On failure
// both halves of the returned pair are null, which the caller has to test.
std::pair<QSslCertificate, QSslKey> make_certificate(const QString &folder, const QString &name)
{
    const QString key = folder + QLatin1Char('/') + name + QStringLiteral(".key");
    const QString certificate = folder + QLatin1Char('/') + name + QStringLiteral(".pem");
    QProcess openssl;
    // The certificate is self-signed, so it can be added as its own authority. The key is left
    // without a passphrase, so QSslKey can read it directly, and the address stands in
    // subjectAltName because clients match the host against that field.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    openssl.waitForFinished(60000);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
    QFile key_file(key);
    // A tool that could not be started shows up here too: it leaves no certificate file, so the
    // list is empty.
    if (openssl.exitCode() != 0 || certificates.size() != 1 || !key_file.open(QIODevice::ReadOnly)) {
        return {QSslCertificate(), QSslKey()};
    }
    return {certificates.first(), QSslKey(&key_file, QSsl::Rsa)};
}

} // namespace

void TestUpdateCheck::initTestCase()
{
    // Throw-away certificates for 127.0.0.1; the first is trusted by this
    // process only, the second by nobody.
    std::tie(m_certificate, m_key) = make_certificate(m_keys.path(), QStringLiteral("trusted"));
    std::tie(m_untrusted, m_untrusted_key) = make_certificate(m_keys.path(), QStringLiteral("untrusted"));
    // Without the pairs no TLS server could work. A failure in initTestCase makes Qt Test skip the
    // tests that follow, rather than let each fail for an unclear reason.
    QVERIFY(!m_certificate.isNull() && !m_key.isNull());
    QVERIFY(!m_untrusted.isNull() && !m_untrusted_key.isNull());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The addition goes into the process-wide default, which connections without a configuration
    // of their own start from. m_untrusted is deliberately not added: the row "certificate trusted
    // by nobody" depends on that.
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Replaces the whole site file, so keys not written here are absent from it. The site is pasted
// into the JSON without escaping and must hold no quote or backslash.
void TestUpdateCheck::use_site(const QString &site, int timeout_ms)
{
    QVERIFY(fixture::write_file(core::site_file, "{\"site\": \"" + site.toUtf8() +
                                                     "\", \"timeout_ms\": " + QByteArray::number(timeout_ms) + "}"));
}

void TestUpdateCheck::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("box");

    const int failed = int(Outcome::Failed);
    const int newer = int(Outcome::NewerVersion);
    const int same = int(Outcome::NoNewerVersion);
    const QString error = QStringLiteral("Тарвелин -- Ошибка");
    const QString update = QStringLiteral("Тарвелин -- Обновление программы");
    // An empty box column means no box at all: this check stays quiet when there is nothing newer.
    QTest::newRow("equal version") << 200 << QByteArray("\"2025.08.31\"") << false << same << QString();
    QTest::newRow("later version") << 200 << QByteArray("\"2025.09.15\"") << false << newer << update;
    // The status does not decide: a 500 whose body is a valid version counts as an answer, and the
    // spaces around the JSON do no harm.
    QTest::newRow("HTTP 500 with a JSON body") << 500 << QByteArray(" \"2025.09.15\" ") << false << newer << update;
    QTest::newRow("byte-order mark before the version")
        << 200 << QByteArray("\xEF\xBB\xBF\"2025.09.15\"") << false << newer << update;
    QTest::newRow("body not JSON") << 200 << QByteArray("<html>") << false << failed << error;
    // 70 * 1024 digits and two quotes make 71682 bytes. The body is a well-formed JSON string, so
    // bad syntax is not what makes it fail.
    QTest::newRow("over the cap") << 200 << "\"" + QByteArray(70 * 1024, '1') + "\"" << false << failed << error;
    QTest::newRow("never answers") << 200 << QByteArray() << true << failed << error;
}

void TestUpdateCheck::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    QFETCH(int, outcome);
    QFETCH(QString, box);

    VersionServer server(m_certificate, m_key);
    server.status = status;
    server.body = body;
    server.silent = silent;
    // A server that never answers meets the deadline, which must leave time
    // for the request to reach it first.
    use_site(QStringLiteral("https://127.0.0.1:%1").arg(server.port()), silent ? 3000 : 60000);
    PrimaryWindow window(QStringLiteral("data.db"));
    // Answers the box with "Закрыть", since the default button of the box for a newer version
    // would open the browser.
    MessageBoxCatcher catcher(QStringLiteral("Закрыть"));
    // The call returns after the answer or the deadline, so the outcome, the request and the box
    // can all be examined right after it.
    QCOMPARE(int(window.check_version_program()), outcome);

    // One request in every row, the failing ones included: a failed check is not tried again.
    QCOMPARE(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    // The path is fixed and follows the site's address; the header below carries the program's own
    // version, the one the answer is compared with.
    QVERIFY2(request.startsWith("GET /uploads/version.json HTTP/1.1\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nUser-Agent: Trvn/2025.08.31\r\n"), request.constData());

    QCOMPARE(catcher.seen.size(), box.isEmpty() ? 0 : 1);
    if (box.isEmpty()) {
        return;
    }
    const MessageBoxCatcher::Seen &seen = catcher.seen.first();
    QCOMPARE(seen.title, box);
    QVERIFY(seen.has_parent);
    if (outcome == int(Outcome::Failed)) {
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.text, core::connection_error_text());
    } else {
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        // The version as the site wrote it, without a byte-order mark before it.
        const QString version =
            QString::fromUtf8(body).remove(QChar(QChar::ByteOrderMark)).trimmed().remove(QLatin1Char('"'));
        // For the body with a byte-order mark, and for the one with spaces around it, the expected
        // version is the bare 2025.09.15.
        QCOMPARE(seen.text, core::new_version_text(QStringLiteral("2025.08.31"), version,
                                                   QStringLiteral("https://127.0.0.1:%1").arg(server.port())));
        QCOMPARE(seen.default_button, QStringLiteral("Открыть в браузере"));
        QVERIFY(seen.button_texts.contains(QStringLiteral("Закрыть")));
    }
}

void TestUpdateCheck::failing_checks_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("site");

    const QString loopback = QStringLiteral("https://127.0.0.1:%1");
    // The %1 stands for a port that the test fills in for Gone and Untrusted. The rows with None
    // are used as they are.
    QTest::newRow("nothing listens at the port") << int(Server::Gone) << loopback;
    QTest::newRow("certificate trusted by nobody") << int(Server::Untrusted) << loopback;
    QTest::newRow("plain http") << int(Server::None) << QStringLiteral("http://127.0.0.1:1");
    QTest::newRow("https without a host") << int(Server::None) << QStringLiteral("https://");
    QTest::newRow("not a site") << int(Server::None) << QStringLiteral("not a site");
}

void TestUpdateCheck::failing_checks()
{
    QFETCH(int, server);
    QFETCH(QString, site);

    std::unique_ptr<VersionServer> untrusted;
    if (server == int(Server::Gone)) {
        // This server lives for this block only. It obtains a port that was free a moment ago and
        // is destroyed before the check, so nothing listens there.
        const VersionServer gone(m_certificate, m_key);
        site = site.arg(gone.port());
    } else if (server == int(Server::Untrusted)) {
        // Held outside the block, so the server is still running during the check. Its body names
        // a later version: a client that ignored the certificate would report NewerVersion instead
        // of Failed.
        untrusted = std::make_unique<VersionServer>(m_untrusted, m_untrusted_key);
        untrusted->body = "\"2025.09.15\"";
        site = site.arg(untrusted->port());
    }
    use_site(site);
    PrimaryWindow window(QStringLiteral("data.db"));
    MessageBoxCatcher catcher;
    QCOMPARE(window.check_version_program(), Outcome::Failed);
    QCOMPARE(catcher.seen.size(), 1);
    const MessageBoxCatcher::Seen &box = catcher.seen.first();
    QCOMPARE(box.title, QStringLiteral("Тарвелин -- Ошибка"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, core::connection_error_text());
    QCOMPARE(box.parent, &window);
    // The pointer is null in the other rows, so it also tells which case is running.
    if (untrusted) {
        QVERIFY(untrusted->requests.isEmpty()); // the request never left the client
    }
}

void TestUpdateCheck::site_settings()
{
    // Keys of the wrong type keep their built-in values; the about box shows what is set.
    QVERIFY(fixture::write_file(core::site_file,
                                "{\"site\": 5, \"email\": \"me@example.org\", \"author\": [], \"timeout_ms\": \"x\"}"));
    // The email is the one key of the right type, so it alone comes from the file. The author []
    // and the timeout "x" fall back to their built-in values, 5000 ms for the latter.
    const core::SiteSettings read = core::site_settings_from_json(core::read_settings_file(core::site_file).value);
    QCOMPARE(read.site, core::built_in_site_settings().site);
    QCOMPARE(read.email, QStringLiteral("me@example.org"));
    QCOMPARE(read.author, core::built_in_site_settings().author);
    QCOMPARE(read.timeout_ms, 5000);
    // The second file must be in place before the window is built. An empty site does not keep the
    // email from being shown.
    QVERIFY(fixture::write_file(core::site_file, "{\"site\": \"\", \"email\": \"me@example.org\"}"));
    PrimaryWindow window(QStringLiteral("data.db"));
    MessageBoxCatcher catcher;
    window.about_app();
    QCOMPARE(catcher.seen.size(), 1);
    // The line breaks on both sides pin the whole line, so nothing may follow the address on it.
    QVERIFY(catcher.seen.first().text.contains(QStringLiteral("\nЭл. почта: me@example.org\n")));
}

void TestUpdateCheck::without_a_site_nothing_is_asked_data()
{
    QTest::addColumn<QByteArray>("site_file");
    // A null array tells the test to write no site file, which leaves the built-in settings in
    // force.
    QTest::newRow("no site file, no site built in") << QByteArray();
    QTest::newRow("empty site in the site file") << QByteArray(R"({"site": "", "email": "me@example.org"})");
}

void TestUpdateCheck::without_a_site_nothing_is_asked()
{
    QFETCH(QByteArray, site_file);
    if (site_file.isNull()) {
        // With a built-in site the check would have somewhere to ask, so the expected outcome Off
        // would not apply.
        if (!core::built_in_site_settings().site.isEmpty()) {
            QSKIP("this build names a site of its own");
        }
    } else {
        QVERIFY(fixture::write_file(core::site_file, site_file));
    }
    // Every request of this process, to whatever host, reaches this proxy.
    ProxyRecorder proxy;
    // The proxy setting belongs to the whole process, so the old value is kept and put back.
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    // The guard also runs when a failed comparison returns early. Being declared after the
    // recorder, it is destroyed first, so the setting is restored before the proxy stops
    // listening.
    const auto restore = qScopeGuard([&before] { QNetworkProxy::setApplicationProxy(before); });

    {
        // The block destroys the window and its catcher before the connections are counted, so a
        // connection made on the way out would be counted too.
        PrimaryWindow window(QStringLiteral("data.db"));
        MessageBoxCatcher catcher;
        // The start's check: no box at all.
        QCOMPARE(window.check_version_program(), Outcome::Off);
        QVERIFY(catcher.seen.isEmpty());
        // The menu's: one box that says why nothing was asked.
        window.check_version_from_menu();
        QCOMPARE(catcher.seen.size(), 1);
        const MessageBoxCatcher::Seen &box = catcher.seen.first();
        QCOMPARE(box.title, QStringLiteral("Тарвелин -- Проверка обновления"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.text, QStringLiteral("\n") + QString(12, QLatin1Char(' ')) +
                               QStringLiteral("Проверка обновления выключена:\n") + QString(20, QLatin1Char(' ')) +
                               QStringLiteral("адрес сайта программы не задан\n"));
        QCOMPARE(box.buttons, 1);
        QCOMPARE(box.standard_buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.parent, &window);
        // The about box says the site is not set.
        window.about_app();
        // The catcher goes on collecting: the menu's box was the first, the about box is the
        // second.
        QCOMPARE(catcher.seen.size(), 2);
        QVERIFY2(catcher.seen.last().text.split(QLatin1Char('\n')).contains(QStringLiteral("Сайт:   не задан")),
                 qPrintable(catcher.seen.last().text));
    }
    QCOMPARE(proxy.connections, 0);

    // The same proxy does see the request of a check that has a site to ask.
    use_site(QStringLiteral("https://update.invalid"));
    PrimaryWindow window(QStringLiteral("data.db"));
    MessageBoxCatcher catcher;
    QCOMPARE(window.check_version_program(), Outcome::Failed);
    QCOMPARE(catcher.seen.size(), 1);
    // The exact number is left open, since the client may connect more than once.
    QVERIFY(proxy.connections > 0);
    // value(0) gives an empty array when nothing was recorded, so the check fails cleanly instead
    // of reading past the list. 443 is the default port of https.
    QVERIFY2(proxy.requests.value(0).startsWith("CONNECT update.invalid:443 "), proxy.requests.value(0).constData());
}

void TestUpdateCheck::newer_version_opens_the_site()
{
    VersionServer server(m_certificate, m_key);
    server.body = "\"2025.09.15\"";
    // The site has a path on purpose. Both the request and the address opened below leave
    // /some/page out and keep scheme, host and port.
    use_site(QStringLiteral("https://127.0.0.1:%1/some/page").arg(server.port()));
    PrimaryWindow window(QStringLiteral("data.db"));
    UrlCatcher urls;
    // Sends https addresses to the catcher's open slot instead of a real browser. The handler is
    // process-wide and refers to a local object, so it is removed again right after the check.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    MessageBoxCatcher catcher; // the default button: "Открыть в браузере"
    QCOMPARE(window.check_version_program(), Outcome::NewerVersion);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port()))});
    QVERIFY(server.requests.first().startsWith("GET /uploads/version.json "));
}

void TestUpdateCheck::menu_variant()
{
    VersionServer server(m_certificate, m_key);
    server.body = "\"2025.08.31\"";
    use_site(QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    PrimaryWindow window(QStringLiteral("data.db"));
    {
        // Each case has a catcher in a block of its own, so its count of boxes starts from zero.
        MessageBoxCatcher catcher;
        // Asked from the menu, an equal version does get a box, whereas check_version_program
        // shows none for it.
        window.check_version_from_menu();
        QCOMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen.first().title, QStringLiteral("Тарвелин -- Обновление программы"));
        QCOMPARE(catcher.seen.first().text, core::latest_version_text());
    }
    {
        // A newer version: its box only, closed with "Закрыть".
        server.body = "\"2026.01.01\"";
        // The changed body takes effect without a new server or window, because the server reads
        // it for each reply.
        MessageBoxCatcher catcher(QStringLiteral("Закрыть"));
        window.check_version_from_menu();
        QCOMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen.first().title, QStringLiteral("Тарвелин -- Обновление программы"));
        QVERIFY(catcher.seen.first().text.contains(QStringLiteral("Новая версия -- 2026.01.01")));
    }
    {
        // A failure: the error box only.
        server.body = "nonsense";
        MessageBoxCatcher catcher;
        window.check_version_from_menu();
        QCOMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen.first().title, QStringLiteral("Тарвелин -- Ошибка"));
    }
}

void TestUpdateCheck::close_during_the_wait_closes_the_window()
{
    VersionServer server(m_certificate, m_key);
    server.silent = true;
    // The deadline of 600000 ms is ten minutes, so the wait is ended by the close and not by a
    // time-out.
    use_site(QStringLiteral("https://127.0.0.1:%1").arg(server.port()), 600000);
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(&window, &PrimaryWindow::exit_order_finished);
    // The window manager's close request, once the request has reached the site.
    QTimer poll;
    // Runs inside the event loop of the waiting check. It looks every 10 ms until the server has
    // recorded the request, then stops itself first so that close() is called once.
    connect(&poll, &QTimer::timeout, &window, [&] {
        if (!server.requests.isEmpty()) {
            poll.stop();
            window.close();
        }
    });
    // Started before the check, because the call below does not return until its wait is over.
    poll.start(10);
    MessageBoxCatcher catcher;
    window.check_version_from_menu();
    // No box held the close back, and the exit order ran.
    QVERIFY(catcher.seen.isEmpty());
    QCOMPARE(finished.size(), 1);
    QVERIFY(!window.isVisible());
    // The file's presence shows that the settings were saved on the way out, not merely that the
    // window was hidden.
    QVERIFY(QFile::exists(core::font_file));
}

QTEST_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
