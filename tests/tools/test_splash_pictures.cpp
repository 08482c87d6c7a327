/*
 * Tests the splash picture tool both as a command, through splash::run, and by calling
 * splash::draw_picture directly. The command tests work in a fresh QTemporaryDir and judge the run
 * by its exit status, its error text and what is left on disk. The drawing test needs no files and
 * compares images in memory. The table of bad command lines is expanded by Qt Test, which runs
 * exit_status() once for each row that exit_status_data() adds.
 */
#include "splash_pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

// Normal output is collected and dropped; the error text is handed back only when the caller
// passes `err`.
int run_splash(const QStringList &arguments, QString *err = nullptr)
{
    QString out_text;
    QString err_text;
    QTextStream out(&out_text);
    QTextStream errors(&err_text);
    const int status = splash::run(arguments, out, errors);
    if (err) {
        *err = err_text;
    }
    return status;
}

} // namespace

class TestSplashPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writes_every_picture();
    void pictures_differ_and_repeat();
    void exit_status_data();
    void exit_status();
};

void TestSplashPictures::writes_every_picture()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("images/logo_screen")); // made by the tool
    QCOMPARE(run_splash({output}), 0);

    // Counts every plain file, so a stray extra file fails the test just as a missing picture
    // does.
    QCOMPARE(QDir(output).entryList(QDir::Files).size(), splash::picture_count);
    const int band_top = splash::picture_size.height() - splash::band_height;
    for (int index = 0; index < splash::picture_count; ++index) {
        const QString path = QDir(output).filePath(splash::picture_name(index));
        const QImage image(path, "PNG");
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), splash::picture_size);

        // The band for the progress bar is one plain colour from edge to edge.
        const QRgb band = image.pixel(0, band_top);
        for (int y = band_top; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != band) {
                    QFAIL(qPrintable(QStringLiteral("%1: band not plain at %2,%3").arg(path).arg(x).arg(y)));
                }
            }
        }
        // Above it there is a picture: gradients, shapes and lettering give
        // thousands of colours, an empty or one-colour fill a handful.
        QSet<QRgb> colours;
        // Every second pixel in both directions is enough for the count and reads a quarter of the
        // area.
        for (int y = 0; y < band_top; y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY2(colours.size() > 1000, qPrintable(QStringLiteral("%1: %2 colours").arg(path).arg(colours.size())));
    }
}

void TestSplashPictures::pictures_differ_and_repeat()
{
    QList<QImage> pictures;
    for (int index = 0; index < splash::picture_count; ++index) {
        const QImage picture = splash::draw_picture(index);
        QCOMPARE(splash::draw_picture(index), picture); // nothing random in the drawing
        // Comparing with the earlier pictures only still covers each pair once.
        for (const QImage &earlier : pictures) {
            QVERIFY(picture != earlier);
        }
        pictures.append(picture);
    }
}

void TestSplashPictures::exit_status_data()
{
    QTest::addColumn<QStringList>("arguments"); // "BLOCKED" is a plain file in the temporary folder
    QTest::addColumn<int>("status");

    QTest::newRow("no output folder given") << QStringList() << 2;
    QTest::newRow("two output folders given") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 2;
    // A plain file stands where the parent folder would have to be, so creating the path fails.
    QTest::newRow("output folder cannot be made") << QStringList{QStringLiteral("BLOCKED/pictures")} << 1;
}

void TestSplashPictures::exit_status()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);

    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("BLOCKED")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Moves the row's relative names into the temporary folder, so "a" becomes a path inside it;
    // the row without arguments passes through unchanged.
    for (QString &argument : arguments) {
        argument = dir.filePath(argument);
    }
    QString err;
    QCOMPARE(run_splash(arguments, &err), status);
    QVERIFY(!err.isEmpty());
    // A refused or failed run must leave nothing behind: the blocker is still the sole entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("BLOCKED")});
}

QTEST_MAIN(TestSplashPictures)
#include "test_splash_pictures.moc"
