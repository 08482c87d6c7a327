/*
 * Checks the start-up splash at three levels: the pause rule as a plain function, the splash
 * widget driven by an injected clock and pause callback, and the full window build that drives the
 * splash from its constructor. The pause callbacks move a fake clock on instead of sleeping, so
 * the expected pauses are exact and the tests need not wait. The environment variables for pauses
 * and fill threads are process-wide, so each must be set before the object that depends on it is
 * built. Collections and pictures are written to relative paths, which ties the tests to the
 * current folder.
 */
#include "core/splash.h"
#include "packages/class_database.h"
#include "packages/class_progressbar_run_app.h"
#include "support/fixture.h"
#include "support/run_folder_test.h"
#include "tarvelin.h"

#include <QDir>
#include <QImage>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Milestones = QList<QPair<QString, int>>;

// Records what the splash's bar shows each time it paints: the build runs
// without an event loop, so a paint is the only way the splash is seen.
class SplashWatcher : public QObject
{
public:
    Milestones shown;

protected:
    // Sits on the application object, so it sees events of every widget. The cast and the window
    // check keep only progress bars whose top-level window is a splash screen; returning false
    // lets each event go on to its target, so painting is not disturbed.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *bar = qobject_cast<QProgressBar *>(object);
        // The bar paints once with no value yet when the splash first shows.
        if (event->type() == QEvent::Paint && bar && bar->value() >= 0 &&
            qobject_cast<QSplashScreen *>(bar->window())) {
            const QPair<QString, int> now{bar->text(), bar->value()};
            // Repaints with unchanged text and value collapse into one entry. Only neighbours are
            // compared, so a state that came back later would be recorded again.
            if (shown.isEmpty() || shown.last() != now) {
                shown << now;
            }
        }
        return false;
    }
};

std::vector<fixture::Table> tables(int count)
{
    std::vector<fixture::Table> result;
    for (int i = 0; i < count; ++i) {
        // The number is padded to two digits (t00, t01, ... t59), so that name order and creation
        // order agree for up to 100 tables.
        result.push_back({QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')),
                          {{QStringLiteral("К"), QStringLiteral("Т"), QStringLiteral("С"), QStringLiteral("x")}},
                          {}});
    }
    return result;
}

} // namespace

class TestSplash : public fixture::RunFolderTest
{
    Q_OBJECT

private Q_SLOTS:
    void pause_rule_data();
    void pause_rule();
    void pauses_with_a_clock();
    void start_pauses_data();
    void start_pauses();
    void milestones_data();
    void milestones();
    void pictures_data();
    void pictures();
};

void TestSplash::pause_rule_data()
{
    QTest::addColumn<double>("since");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<double>("pause");
    QTest::newRow("quick update held") << 0.1 << false << 0.7;
    // This row and the next pin the limit: 0.599 s since the last update is held for 0.7 s, while
    // exactly 0.6 s passes.
    QTest::newRow("just under 0.6") << 0.599 << false << 0.7;
    QTest::newRow("0.6 passes") << 0.6 << false << 0.0;
    QTest::newRow("slow update") << 2.0 << false << 0.0;
    QTest::newRow("quick repeat of the text not held") << 0.0 << true << 0.0;
    QTest::newRow("slow repeat of the text") << 2.0 << true << 0.0;
}

void TestSplash::pause_rule()
{
    QFETCH(double, since);
    QFETCH(bool, repeat);
    QFETCH(double, pause);
    QCOMPARE(core::splash_pause(since, repeat), pause);
}

void TestSplash::pauses_with_a_clock()
{
    qunsetenv("TARVELIN_SPLASH_PAUSES");
    double now = 100.0;
    QList<double> pauses;
    {
        // The pause callback has to advance the clock. Construction starts at 100.0 and pauses
        // 1.0, so the first update finds a full second gone, over the 0.6 limit.
        ProgressBarStart splash([&] { return now; },
                                [&](double seconds) {
                                    pauses << seconds;
                                    now += seconds;
                                });
        QCOMPARE(pauses, QList<double>{1.0});
        QCOMPARE(splash.windowTitle(), QStringLiteral("Тарвелин -- запуск программы..."));
        // The first update comes after the construction's second: no pause.
        splash.setTextValue(QString(), 0);
        QCOMPARE(pauses.size(), 1);
        // Only 0.1 s has passed since the first update and the text is new, so a 0.7 pause
        // follows. The later step of 0.65 s is past the limit and adds none.
        now += 0.1;
        splash.setTextValue(QStringLiteral("Инициализация приложения..."), 5);
        QCOMPARE(pauses, (QList<double>{1.0, 0.7}));
        QCOMPARE(splash.progress->text(), QStringLiteral("Инициализация приложения... 5%"));
        QCOMPARE(splash.progress->accessibleName(), QStringLiteral("Инициализация приложения... 5%"));
        now += 0.65;
        splash.setTextValue(QStringLiteral("Начало загрузки..."), 10);
        QCOMPARE(pauses.size(), 2);
        QVERIFY(splash.isVisible());
        // Reaching 100 is what hides the splash; at 10 it was still visible. The empty text leaves
        // just the separating space before the percentage.
        splash.setTextValue(QString(), 100);
        QCOMPARE(splash.progress->text(), QStringLiteral(" 100%"));
        QVERIFY(!splash.isVisible());
    }
    // With the variable at 0 even the construction's one-second pause is dropped, so the list
    // stays empty from the start.
    qputenv("TARVELIN_SPLASH_PAUSES", "0");
    pauses.clear();
    ProgressBarStart quiet([&] { return now; }, [&](double seconds) { pauses << seconds; });
    quiet.setTextValue(QString(), 0);
    quiet.setTextValue(QString(), 5);
    QVERIFY(pauses.isEmpty());
}

void TestSplash::start_pauses_data()
{
    QTest::addColumn<int>("tables");
    QTest::newRow("one table") << 1;
    QTest::newRow("50 tables pause no longer") << 50;
}

void TestSplash::start_pauses()
{
    QFETCH(int, tables);
    // The global qualifier is needed because the fetched int of the same name hides the helper
    // function.
    fixture::write_collection(QStringLiteral("data.db"), ::tables(tables));
    // Every step of the build takes no time on this clock: only the pauses
    // move it on.
    double now = 0.0;
    QList<double> pauses;
    // Pauses must be on while the window is built, whatever an earlier test or the caller set; the
    // previous value goes back afterwards.
    const QByteArray switched = qgetenv("TARVELIN_SPLASH_PAUSES");
    qunsetenv("TARVELIN_SPLASH_PAUSES");
    {
        PrimaryWindow window(QStringLiteral("data.db"), nullptr,
                             {[&] { return now; },
                              [&](double seconds) {
                                  pauses << seconds;
                                  now += seconds;
                              }});
        QVERIFY(!window.progressbar_run_app->isVisible());
    }
    qputenv("TARVELIN_SPLASH_PAUSES", switched);
    // The second of the construction; then 0.7 s for each fixed milestone
    // after the first and for the first table's update alone.
    QList<double> expected{1.0};
    // The nine are the updates to 5 and 10, the first table, then 70, 75, 85, 95, 99 and 100. With
    // 50 tables the further reading updates repeat the same text, so they add no pause.
    expected.append(QList<double>(9, 0.7));
    QCOMPARE(pauses, expected);
}

void TestSplash::milestones_data()
{
    QTest::addColumn<int>("tables");
    QTest::addColumn<QByteArray>("threads");
    QTest::addColumn<QList<int>>("reading");
    // The rows fit 10 plus the table's number times 57 / count in integer division: seven tables
    // give steps of 8 (18 to 66), one table gives 67, and 60 tables give a step of 0.
    const QList<int> seven{18, 26, 34, 42, 50, 58, 66};
    QTest::newRow("7 tables, one thread") << 7 << QByteArray("1") << seven;
    QTest::newRow("7 tables, eight threads") << 7 << QByteArray("8") << seven;
    QTest::newRow("one table") << 1 << QByteArray("8") << QList<int>{67};
    QTest::newRow("60 tables stay at 10, one thread") << 60 << QByteArray("1") << QList<int>{};
    QTest::newRow("60 tables stay at 10, eight threads") << 60 << QByteArray("8") << QList<int>{};
}

// The same milestones whatever the number of threads that fill the search
// table: one per table, in table order.
void TestSplash::milestones()
{
    QFETCH(int, tables);
    QFETCH(QByteArray, threads);
    QFETCH(QList<int>, reading);
    fixture::write_collection(QStringLiteral("data.db"), ::tables(tables));
    SplashWatcher watcher;
    // Must be in place before the window exists, because the splash runs from start to finish
    // inside the window's constructor.
    qApp->installEventFilter(&watcher);
    qputenv("TARVELIN_FILL_THREADS", threads);
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        QVERIFY(!window.progressbar_run_app->isVisible());
        // Makes sure the thread setting really took effect, so the eight-thread rows do test a
        // split fill. A single table gives one shard even with eight threads.
        QCOMPARE(window.database->shard_count() > 1, threads != "1" && tables > 1);
    }
    qunsetenv("TARVELIN_FILL_THREADS");
    qApp->removeEventFilter(&watcher);

    Milestones expected{{QStringLiteral(" 0%"), 0},
                        {QStringLiteral("Инициализация приложения... 5%"), 5},
                        {QStringLiteral("Начало загрузки... 10%"), 10}};
    for (int value : reading) {
        expected << QPair<QString, int>{QStringLiteral("Чтение базы данных... %1%").arg(value), value};
    }
    // With a step of 0 all 60 updates show the same text and value, which the watcher records
    // once. The entry is still separate from the loading one at 10, since the text differs.
    if (reading.isEmpty()) {
        expected << QPair<QString, int>{QStringLiteral("Чтение базы данных... 10%"), 10};
    }
    expected << QPair<QString, int>{QStringLiteral("Создание содержания... 70%"), 70}
             << QPair<QString, int>{QStringLiteral("Создание вкладок... 75%"), 75}
             << QPair<QString, int>{QStringLiteral("Создание меню... 85%"), 85}
             << QPair<QString, int>{QStringLiteral("Завершение загрузки программы... 95%"), 95}
             << QPair<QString, int>{QStringLiteral("Начинаем! 99%"), 99}
             << QPair<QString, int>{QStringLiteral(" 100%"), 100};
    QCOMPARE(watcher.shown, expected);
}

void TestSplash::pictures_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("picture");
    QTest::newRow("no folder") << QString() << false;
    QTest::newRow("empty folder") << QStringLiteral("empty") << false;
    QTest::newRow("only a subfolder") << QStringLiteral("subfolder") << false;
    QTest::newRow("a file that is no image") << QStringLiteral("text") << false;
    QTest::newRow("hidden picture only") << QStringLiteral("hidden") << false;
    QTest::newRow("one picture") << QStringLiteral("picture") << true;
}

void TestSplash::pictures()
{
    QFETCH(QString, layout);
    QFETCH(bool, picture);
    const QString folder = QStringLiteral("images/logo_screen");
    // The null layout of the first row creates no folder at all; the "empty" row creates it and
    // matches no branch below.
    if (!layout.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
    }
    QImage image(60, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (layout == QLatin1String("subfolder")) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
        QVERIFY(image.save(folder + QStringLiteral("/inner/a.png")));
    } else if (layout == QLatin1String("text")) {
        // The name ends in .png but the content is text, so the extension alone must not count as
        // a picture. The file is closed at the end of this block, before the splash is built.
        QFile file(folder + QStringLiteral("/a.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    } else if (layout == QLatin1String("hidden")) {
        QVERIFY(image.save(folder + QStringLiteral("/.a.png")));
    } else if (layout == QLatin1String("picture")) {
        QVERIFY(image.save(folder + QStringLiteral("/a.png")));
    }
    ProgressBarStart splash;
    QCOMPARE(!splash.pixmap().isNull(), picture);
    if (picture) {
        // The picture is expected at its own size, unscaled.
        QCOMPARE(splash.pixmap().size(), QSize(60, 36));
    }
    // The bar and its layout must exist in every row, with or without a picture.
    QVERIFY(splash.progress);
    QCOMPARE(splash.layout(), static_cast<QLayout *>(splash.vbox));
}

// The macro supplies a main with the application object that widgets need. The moc include below
// is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSplash)
#include "test_splash.moc"
