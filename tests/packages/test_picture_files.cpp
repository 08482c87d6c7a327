#include "packages/picture_files.h"
#include "support/fixture.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

void append_le(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes.append(char((value >> (8 * i)) & 0xFF));
    }
}

// An .ico file holding one opaque square picture per side length, each
// stored the classic way: a bitmap header, 32-bit pixels, an empty mask.
QByteArray ico_file(const QList<int> &sides)
{
    QList<QByteArray> pictures;
    for (const int side : sides) {
        QByteArray picture;
        append_le(picture, 40, 4);               // header size
        append_le(picture, side, 4);             // width
        append_le(picture, side * 2, 4);         // height of the pixels and the mask
        append_le(picture, 1, 2);                // planes
        append_le(picture, 32, 2);               // bits per pixel
        append_le(picture, 0, 4);                // no compression
        picture.append(QByteArray(4 * 5, '\0')); // sizes and colours left to the reader
        for (int i = 0; i < side * side; ++i) {
            append_le(picture, 0xFF336699, 4);
        }
        picture.append(QByteArray(side * 4, '\0')); // mask rows padded to 32 bits
        pictures << picture;
    }
    QByteArray file;
    append_le(file, 0, 2);
    append_le(file, 1, 2);
    append_le(file, quint32(sides.size()), 2);
    quint32 offset = 6 + 16 * quint32(sides.size());
    for (int i = 0; i < sides.size(); ++i) {
        file.append(char(sides[i]));
        file.append(char(sides[i]));
        file.append('\0');
        file.append('\0');
        append_le(file, 1, 2);
        append_le(file, 32, 2);
        append_le(file, quint32(pictures[i].size()), 4);
        append_le(file, offset, 4);
        offset += quint32(pictures[i].size());
    }
    for (const QByteArray &picture : pictures) {
        file += picture;
    }
    return file;
}

} // namespace

class TestPictureFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void icon_holds_every_picture_of_the_file_data();
    void icon_holds_every_picture_of_the_file();
    void unreadable_icon_shows_nothing_data();
    void unreadable_icon_shows_nothing();
};

void TestPictureFiles::icon_holds_every_picture_of_the_file_data()
{
    QTest::addColumn<QList<int>>("sides");
    QTest::newRow("one picture") << QList<int>{16};
    QTest::newRow("two pictures") << QList<int>{16, 32};
    QTest::newRow("three pictures") << QList<int>{16, 24, 32};
}

// The .ico reader starts again from the first picture once past the last:
// reading until a read fails would never end.
void TestPictureFiles::icon_holds_every_picture_of_the_file()
{
    QFETCH(QList<int>, sides);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.ico"));
    QVERIFY(fixture::write_file(path, ico_file(sides)));

    const QIcon icon = icon_from_file(path);
    QList<QSize> expected;
    for (const int side : sides) {
        expected << QSize(side, side);
    }
    QCOMPARE(icon.availableSizes(), expected);
}

void TestPictureFiles::unreadable_icon_shows_nothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing") << QStringLiteral("missing.png") << QByteArray();
    QTest::newRow("no picture") << QStringLiteral("broken.png") << QByteArray("not a picture");
    QTest::newRow("a folder") << QStringLiteral("folder.png") << QByteArray();
}

// A tool button whose icon is null shows its text instead; an icon that
// cannot be read keeps the button as it looks with a blank icon.
void TestPictureFiles::unreadable_icon_shows_nothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (name == QLatin1String("folder.png")) {
        QVERIFY(QDir().mkdir(path));
    } else if (!bytes.isEmpty()) {
        QVERIFY(fixture::write_file(path, bytes));
    }
    const QIcon icon = icon_from_file(path);
    QVERIFY(!icon.isNull());
    const QImage shown = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            QCOMPARE(qAlpha(shown.pixel(x, y)), 0);
        }
    }
}

QTEST_MAIN(TestPictureFiles)
#include "test_picture_files.moc"
