/*
 * Checks from which folder Qt's own translation is loaded and what is passed over on the way. Each
 * row of folders() puts one kind of entry into a temporary folder standing for the program's, then
 * lets install_qt_translation() search it and a second folder. The result is judged by the
 * returned path, the translators found under the application object and a sample text. Translators
 * are state shared by the whole process, so cleanup() removes them after each row.
 */
#include "core/paths.h"
#include "core/translation.h"
#include "support/fixture.h"
#include "support/watched_fifo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// What the program's own folder holds under the translation's name (or, for
// ShorterName, beside it).
enum class Entry { Copy, NoTranslation, Folder, Pipe, ShorterName, Nothing };
// Which folder the translation is to come from.
enum class Source { ProgramFolder, QtFolder, None };

// Serves both as the source of the copies and as the path expected when Qt's folder wins.
QString qt_folder_file()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(core::qt_translation_file);
}

// A text of Qt's own as the installed translators give it.
QString cancel_text()
{
    // Gives the source text "Cancel" back when no translator knows it, which is how the tests
    // recognise that nothing is installed.
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Source)

class TestTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test knows these two names: initTestCase() runs once before the tests, cleanup() after
    // each test and each data row.
    void initTestCase();
    void cleanup();
    void folders_data();
    void folders();
    void default_folders();
};

void TestTranslation::initTestCase()
{
    QVERIFY2(QFile::exists(qt_folder_file()),
             qPrintable(qt_folder_file() + QStringLiteral(" is missing: install qt6-translations-l10n")));
}

void TestTranslation::cleanup()
{
    // Deleting a translator takes it out of the application.
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator *>());
    // Confirms that the next row starts in English; a translator left over would make its checks
    // pass or fail for the wrong reason.
    QCOMPARE(cancel_text(), QStringLiteral("Cancel"));
}

void TestTranslation::folders_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<bool>("qt_folder_holds_it");
    QTest::addColumn<Source>("source");

    QTest::newRow("the program's own copy before Qt's") << Entry::Copy << true << Source::ProgramFolder;
    QTest::newRow("the program's own copy alone") << Entry::Copy << false << Source::ProgramFolder;
    QTest::newRow("Qt's copy when the program's folder has none") << Entry::Nothing << true << Source::QtFolder;
    QTest::newRow("a file that is no translation is passed over") << Entry::NoTranslation << true << Source::QtFolder;
    QTest::newRow("a folder of that name is passed over") << Entry::Folder << true << Source::QtFolder;
    QTest::newRow("a named pipe of that name is passed over unopened") << Entry::Pipe << true << Source::QtFolder;
    QTest::newRow("no shorter name stands in for it") << Entry::ShorterName << false << Source::None;
    QTest::newRow("none anywhere: Qt's texts stay English") << Entry::Nothing << false << Source::None;
    QTest::newRow("a file that is no translation and none else") << Entry::NoTranslation << false << Source::None;
}

void TestTranslation::folders()
{
    QFETCH(Entry, entry);
    QFETCH(bool, qt_folder_holds_it);
    QFETCH(Source, source);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString own = dir.filePath(core::qt_translation_file);
    // Declared outside the switch so that the pipe and its watch last until was_opened() is asked
    // after the search.
    std::unique_ptr<WatchedFifo> pipe;
    switch (entry) {
    case Entry::Copy:
        QVERIFY(QFile::copy(qt_folder_file(), own));
        break;
    case Entry::NoTranslation:
        // 18 bytes repeated 64 times make 1152, so the file is turned down for its content and not
        // for being empty.
        QVERIFY(fixture::write_file(own, QByteArray("not a translation\n").repeated(64)));
        break;
    case Entry::Folder:
        QVERIFY(QDir(dir.path()).mkdir(core::qt_translation_file));
        break;
    case Entry::Pipe:
        // Opening a named pipe for reading can block until a writer comes, which would hang the
        // program's start; hence it must not be opened at all.
        pipe = std::make_unique<WatchedFifo>(own);
        QVERIFY(pipe->created());
        break;
    case Entry::ShorterName:
        // QTranslator::load() tries shortened names when the full one is missing. This is a real
        // translation, so such a fallback would succeed and be noticed.
        QVERIFY(QFile::copy(qt_folder_file(), dir.filePath(QStringLiteral("qtbase.qm"))));
        break;
    case Entry::Nothing:
        break;
    }
    const QString qt_folder = qt_folder_holds_it ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                                 : dir.filePath(QStringLiteral("no such folder"));

    // The order of the list is the order of the search: the program's folder, then Qt's.
    const QString loaded = core::install_qt_translation(*QCoreApplication::instance(), {dir.path(), qt_folder});

    if (pipe) {
        QVERIFY(!pipe->was_opened());
    }
    const QList<QTranslator *> installed = QCoreApplication::instance()->findChildren<QTranslator *>();
    switch (source) {
    case Source::ProgramFolder:
        QCOMPARE(loaded, own);
        break;
    case Source::QtFolder:
        QCOMPARE(loaded, qt_folder_file());
        break;
    case Source::None:
        QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
        QVERIFY(installed.isEmpty());
        QCOMPARE(cancel_text(), QStringLiteral("Cancel"));
        // The checks below need an installed translator; first() on an empty list is not allowed.
        return;
    }
    // Just one, even where both folders hold a copy: the search ends at the first that loads.
    QCOMPARE(installed.size(), 1);
    QCOMPARE(installed.first()->filePath(), loaded);
    QVERIFY(installed.first()->language().startsWith(QLatin1String("ru")));
    // Qt's texts now come from it.
    QVERIFY(cancel_text() != QStringLiteral("Cancel"));
    QCOMPARE(cancel_text(), installed.first()->translate("QPlatformTheme", "Cancel"));
}

// The program's own folder is looked at first, then Qt's; from the test's
// folder, which holds no copy, Qt's is the one loaded.
void TestTranslation::default_folders()
{
    // Pins the default order, which the call below relies on by passing no folders.
    QCOMPARE(core::qt_translation_folders(),
             QStringList({QCoreApplication::applicationDirPath(), QLibraryInfo::path(QLibraryInfo::TranslationsPath)}));
    QCOMPARE(core::install_qt_translation(*QCoreApplication::instance()), qt_folder_file());
    QVERIFY(cancel_text() != QStringLiteral("Cancel"));
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "test_translation.moc"
