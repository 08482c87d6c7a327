/*
 * Checks which resources TextBrowser loads for a page and what it gives the document in place of
 * those it refuses. A data table pairs an image source with the thing placed at the picture's
 * path; the test builds that in a run folder, lays out a page and inspects the image the document
 * then holds. Style sheets are first requested directly through loadResource() and then through a
 * page's links. A watched pipe records whether it was opened, so it has to exist before the
 * browser is asked for anything.
 */
#include "packages/class_textbrowser.h"
#include "support/fixture.h"
#include "support/watched_fifo.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

namespace {

// A picture of 2 × 3 pixels, which no stand-in has.
QByteArray png_bytes()
{
    QImage image(2, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What pictures() puts at pictures/map.png before the page is loaded. None leaves the path absent,
// for sources that point elsewhere and for the missing file.
enum class Target { Picture, Pipe, Folder, Oversize, None };

} // namespace

// Lets the test table keep a Target in a QVariant. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Target)

class TestTextBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictures_data();
    void pictures();
    void style_sheets();
};

void TestTextBrowser::pictures_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("source"); // %1: the run folder
    QTest::addColumn<bool>("shown");

    QTest::newRow("picture by a relative name") << Target::Picture << QStringLiteral("pictures/map.png") << true;
    QTest::newRow("picture by a path") << Target::Picture << QStringLiteral("%1/pictures/map.png") << true;
    QTest::newRow("picture by a file URL") << Target::Picture << QStringLiteral("file://%1/pictures/map.png") << true;
    QTest::newRow("picture in a data URL")
        << Target::None << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png_bytes().toBase64())
        << true;
    QTest::newRow("/dev/zero by a file URL") << Target::None << QStringLiteral("file:///dev/zero") << false;
    QTest::newRow("/dev/zero by a path") << Target::None << QStringLiteral("/dev/zero") << false;
    QTest::newRow("/dev/urandom by a path") << Target::None << QStringLiteral("/dev/urandom") << false;
    QTest::newRow("named pipe by a relative name") << Target::Pipe << QStringLiteral("pictures/map.png") << false;
    QTest::newRow("named pipe by a file URL") << Target::Pipe << QStringLiteral("file://%1/pictures/map.png") << false;
    QTest::newRow("folder") << Target::Folder << QStringLiteral("pictures/map.png") << false;
    QTest::newRow("picture of 32 MiB and a byte") << Target::Oversize << QStringLiteral("pictures/map.png") << false;
    QTest::newRow("missing file") << Target::None << QStringLiteral("pictures/map.png") << false;
    QTest::newRow("picture on the network") << Target::None << QStringLiteral("http://127.0.0.1:9/map.png") << false;
}

// An article's picture is loaded only from a regular file of at most 32 MiB;
// anything else is replaced by an invisible pixel, and never opened.
void TestTextBrowser::pictures()
{
    QFETCH(Target, target);
    QFETCH(QString, source);
    QFETCH(bool, shown);

    fixture::RunFolder run;
    QVERIFY(QDir(run.path()).mkdir(QStringLiteral("pictures")));
    const QString path = run.file_path(QStringLiteral("pictures/map.png"));
    std::optional<WatchedFifo> fifo;
    switch (target) {
    case Target::Picture:
        QVERIFY(fixture::write_file(path, png_bytes()));
        break;
    case Target::Oversize:
        // A good picture with zeros after it: read whole, it would show.
        QVERIFY(fixture::write_file(path, png_bytes()));
        // resize() extends the file with zeros to 33554433 bytes, one more than 32 × 1024 × 1024 =
        // 33554432, so this is the smallest size over the limit.
        QVERIFY(QFile::resize(path, 32 * 1024 * 1024 + 1));
        break;
    case Target::Pipe:
        fifo.emplace(path);
        QVERIFY(fifo->created());
        break;
    case Target::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Target::None:
        break;
    }
    const QString url = source.contains(QLatin1String("%1")) ? source.arg(run.path()) : source;

    TextBrowser browser;
    browser.setHtml(QStringLiteral("<p>Карта:</p><img src=\"") + url + QStringLiteral("\">"));
    // Laying the page out loads its pictures.
    browser.document()->documentLayout()->documentSize();
    // The document keeps resources by URL, so the request has to use the same string as the page's
    // src attribute.
    const QVariant picture = browser.document()->resource(QTextDocument::ImageResource, QUrl(url));

    if (fifo) {
        QVERIFY2(!fifo->was_opened(), "the named pipe was opened");
    }
    // A refused source must also yield an image: the type is checked before the table's `shown`
    // value matters.
    QCOMPARE(picture.userType(), QMetaType::QImage);
    const QImage image = picture.value<QImage>();
    if (shown) {
        QCOMPARE(image.size(), QSize(2, 3));
    } else {
        QCOMPARE(image.size(), QSize(1, 1));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
    // The text around a refused picture has to survive.
    QVERIFY(browser.toPlainText().contains(QStringLiteral("Карта:")));
}

void TestTextBrowser::style_sheets()
{
    fixture::RunFolder run;
    QVERIFY(fixture::write_file(run.file_path(QStringLiteral("page.css")), "p { color: red }"));
    WatchedFifo fifo(run.file_path(QStringLiteral("pipe.css")));
    QVERIFY(fifo.created());

    TextBrowser browser;
    const QVariant css = browser.loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("page.css")));
    QCOMPARE(css.toByteArray(), QByteArray("p { color: red }"));
    // Plain C strings, because QVERIFY2 below takes the name as its failure message.
    for (const char *refused : {"pipe.css", "file:///dev/zero", "/dev/zero", "http://127.0.0.1:9/page.css"}) {
        const QVariant none = browser.loadResource(QTextDocument::StyleSheetResource, QUrl(QLatin1String(refused)));
        // Empty but not null: for a null result the document reads the file itself.
        QVERIFY2(!none.isNull() && none.toByteArray().isEmpty(), refused);
    }
    // The same refusal seen from a page: laying it out must neither open the pipe nor hang on the
    // endless device.
    browser.setHtml(
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"pipe.css\">"
                       "<link rel=\"stylesheet\" href=\"/dev/zero\"></head><body><p>Текст</p></body></html>"));
    browser.document()->documentLayout()->documentSize();
    QVERIFY(!fifo.was_opened());
    QVERIFY(browser.toPlainText().contains(QStringLiteral("Текст")));
}

// Supplies main() with an application object, which widgets need. The moc file is included because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestTextBrowser)
#include "test_textbrowser.moc"
