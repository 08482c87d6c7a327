/*
 * Builds the real window on small collections and checks what it shows, how it loads, how it
 * closes and which files it refuses. Most tests start from the same five articles, so the expected
 * tree, percentages and rows all follow from that one set. The window loads the collection while
 * it is constructed, so a good file can be examined at once and a bad one shows up as an exception
 * from the constructor. The tests of closing and refusing also compare the collection's bytes
 * before and after, since the window must leave the file as it found it.
 */
#include "core/startup.h"
#include "packages/class_database.h"
#include "packages/class_progressbar.h"
#include "packages/class_treeview.h"
#include "support/fixture.h"
#include "support/run_folder_test.h"
#include "tarvelin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Three tables; the name "Книга" stands in two of them.
std::vector<fixture::Table> three_tables()
{
    // The counts and order matter below: 3 + 1 + 1 articles make 5, "Глава 1" is stored twice, and
    // "Глава 12" stands before it. Changing a row changes the expected values in several tests.
    return {
        {QStringLiteral("t1"),
         {fixture::article("Книга", "Том 1", "Глава 12"), fixture::article("Книга", "Том 1", "Глава 1"),
          fixture::article("Книга", "Том 1", "Глава 1")},
         {}},
        {QStringLiteral("t2"), {fixture::article("Словарь", "А", "Ёж")}, {}},
        {QStringLiteral("t3"), {fixture::article("Книга", "Том 2", "Глава 1")}, {}},
    };
}

// Lists the texts one level below the parent, in row order. The default parent is an invalid
// index, which stands for the top level of the model.
QStringList child_texts(const QStandardItemModel *model, const QModelIndex &parent = {})
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        texts << model->index(r, 0, parent).data().toString();
    }
    return texts;
}

} // namespace

class TestWindow : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestWindow()
        : fixture::RunFolderTest(three_tables())
    {
    }

private Q_SLOTS:
    void builds_the_content_tree();
    void reports_load_progress();
    void selection_lookup();
    void frame_layout();
    void tray_actions();
    void close_leaves_database_unchanged();
    void unusable_collections_data();
    void unusable_collections();
};

void TestWindow::builds_the_content_tree()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // Both copies of "Глава 1" are counted here, although the tree shows one.
    QCOMPARE(window.tuple_from_database.size(), size_t(5));
    const QStandardItemModel *model = window.root_model_tree;
    QCOMPARE(model->columnCount(), 1);
    // "Книга" comes from t1 and t3 but gives one node, and its volumes from both tables are
    // gathered under it.
    QCOMPARE(child_texts(model), (QStringList{QStringLiteral("Книга"), QStringLiteral("Словарь")}));
    const QModelIndex book = model->index(0, 0);
    QCOMPARE(child_texts(model, book), (QStringList{QStringLiteral("Том 1"), QStringLiteral("Том 2")}));
    const QModelIndex volume = model->index(0, 0, book);
    // Three articles give two rows: the repeated chapter is merged, and the order is that of the
    // table, not the alphabet.
    QCOMPARE(child_texts(model, volume), (QStringList{QStringLiteral("Глава 12"), QStringLiteral("Глава 1")}));
    QCOMPARE(model->index(1, 0, volume).data(Qt::ToolTipRole).toString(), QStringLiteral("Глава 1"));
    QCOMPARE(model->rowCount(model->index(1, 0, volume)), 0);

    QCOMPARE(window.treeview->accessibleName(), QStringLiteral("Содержание"));
    QCOMPARE(window.treeview->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(window.treeview->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(window.panel_content->title(), QStringLiteral("Панель Содержание"));
    QVERIFY(window.panel_content->isAncestorOf(window.treeview));
    // A null pointer means that no override cursor was left behind by the load.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestWindow::reports_load_progress()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    QStringList texts;
    // Connected after construction, so the first load is not recorded and the texts come from the
    // reload alone.
    connect(window.progressbar_primary_window, &QProgressBar::valueChanged, this,
            [&] { texts << window.progressbar_primary_window->text(); });
    window.load_database_to_tuple();
    // The final text is set without a change of value, so no signal reports it and it has to be
    // read here. Three tables give 33 after the first and 66 after the second; the signal for 100
    // still finds 66%.
    texts << window.progressbar_primary_window->text();
    // At 100 the bar still shows the last percentage; the count follows.
    QCOMPARE(texts, (QStringList{QStringLiteral("0%"), QStringLiteral("33%"), QStringLiteral("66%"),
                                 QStringLiteral("66%"), QStringLiteral("Загружено статей:   5")}));
    QCOMPARE(window.progressbar_primary_window->value(), 100);
    QCOMPARE(window.progressbar_primary_window->accessibleName(), QStringLiteral("Загружено статей:   5"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Перезагрузка полной базы данных"));
}

void TestWindow::selection_lookup()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // An arbitrary mark: lookups that find no article must leave it alone, which is why it is
    // still 3 after the volume is selected.
    window.index_select_tree = 3;
    QVERIFY(!window.get_index_tree().has_selection);

    const QStandardItemModel *model = window.root_model_tree;
    const QModelIndex volume = model->index(0, 0, model->index(0, 0));
    // A volume is a selected item but not an article, so has_selection is true while headings
    // stays without a value.
    window.treeview->setCurrentIndex(volume);
    PrimaryWindow::TreeSelection selection = window.get_index_tree();
    QVERIFY(selection.has_selection);
    QVERIFY(!selection.headings);
    QCOMPARE(window.index_select_tree, 3);

    // "Глава 1" after "Глава 12": the item's own row, not the earlier one.
    window.treeview->setCurrentIndex(model->index(1, 0, volume));
    selection = window.get_index_tree();
    QCOMPARE(selection.headings,
             std::optional(QStringList{QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 1")}));
    // The number is the row under the item's own parent: "Глава 12" is row 0 and "Глава 1" is row
    // 1.
    QCOMPARE(window.index_select_tree, 1);
}

void TestWindow::frame_layout()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Тарвелин"));
    QCOMPARE(window.minimumSize(), QSize(1024, 600));
    QCOMPARE(window.splitter->count(), 3);
    QCOMPARE(window.splitter->widget(0), window.panel_content);
    QCOMPARE(window.splitter->handleWidth(), 9);
    // QSplitter's handle 0 is never shown, so the three panes have their usable handles at 1 and
    // 2.
    QCOMPARE(window.splitter->handle(1)->toolTip(), QStringLiteral("<Закрыть|Открыть>"));
    QCOMPARE(window.splitter->handle(2)->toolTip(), QStringLiteral("<Открыть|Закрыть>"));
    QCOMPARE(window.progressbar_primary_window->width(), 300);

    window.resize(1024, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Both widths fit half the window's width less 200: 1024 / 2 - 200 = 312, and 1300 / 2 - 200 =
    // 450 below.
    QCOMPARE(window.widget_align_statusbar->width(), 312);
    QVERIFY(window.statusBar()->isAncestorOf(window.widget_align_statusbar));
    window.resize(1300, 700);
    // A resize of a visible window may take effect a little later, so the comparison is repeated
    // until it holds or times out.
    QTRY_COMPARE(window.widget_align_statusbar->width(), 450);
    window.hide();
}

void TestWindow::tray_actions()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    window.initialize_tray();
    QMenu *menu = window.tray_menu();
    QVERIFY(menu);
    QStringList texts;
    // Separators are listed as well, so positions in this list equal those used with at() below: 0
    // hides, 1 shows, 2 is the separator and 3 leaves.
    for (QAction *action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("Свернуть в трей"), QStringLiteral("Развернуть из трея"),
                                 QStringLiteral("-"), QStringLiteral("Выход из приложения")}));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    menu->actions().at(0)->trigger();
    QVERIFY(!window.isVisible());
    // Hiding to the tray is not closing: the database must stay open for the window's return.
    QVERIFY(window.database->isOpen());
    menu->actions().at(1)->trigger();
    QVERIFY(window.isVisible());

    // Leaving from the tray while hidden still runs the exit order and asks
    // the program to end.
    QSignalSpy finished(&window, &PrimaryWindow::exit_order_finished);
    menu->actions().at(0)->trigger();
    menu->actions().at(3)->trigger();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!window.database->isOpen());
    QVERIFY(!window.isVisible());
}

void TestWindow::close_leaves_database_unchanged()
{
    const QByteArray before = fixture::file_bytes(QStringLiteral("data.db"));
    {
        // The block destroys the window before the bytes are compared, so anything written by its
        // destructor would be noticed too.
        PrimaryWindow window(QStringLiteral("data.db"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.close());
        QVERIFY(!window.database->isOpen());
        // Created after the close, so it counts just the signals of the second call.
        QSignalSpy finished(&window, &PrimaryWindow::exit_order_finished);
        window.exit_app(); // runs once per run: a second call does nothing
        QCOMPARE(finished.size(), 0);
    }
    QCOMPARE(fixture::file_bytes(QStringLiteral("data.db")), before);
    // The list also shows that no journal or other side file was left beside the collection.
    // Folders are not counted.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{QStringLiteral("data.db")});
}

void TestWindow::unusable_collections_data()
{
    // kind selects how the test spoils the file; expected is the reason line of the error text,
    // without its indent.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no table") << QStringLiteral("empty") << QStringLiteral("не содержит ни одной таблицы");
    QTest::newRow("table without tom") << QStringLiteral("no tom") << QStringLiteral("в таблице «t» нет столбца «tom»");
    // Columns are counted from 0: this table starts with name, so position 1 holds tom where name
    // is expected.
    QTest::newRow("table without leading column")
        << QStringLiteral("shifted") << QStringLiteral("в таблице «t» столбец 1 должен называться «name»");
    QTest::newRow("zero-filled after header")
        << QStringLiteral("zeroed") << QStringLiteral("не открывается как база данных SQLite");
    QTest::newRow("truncated after the first pages")
        << QStringLiteral("truncated") << QStringLiteral("не открывается как база данных SQLite");
}

void TestWindow::unusable_collections()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString path = QStringLiteral("bad.db");
    if (kind == QLatin1String("empty")) {
        fixture::execute(path, QStringLiteral("PRAGMA user_version = 1"));
    } else if (kind == QLatin1String("no tom")) {
        fixture::execute(path, QStringLiteral("CREATE TABLE t(id, name, volume, title, content)"));
    } else if (kind == QLatin1String("shifted")) {
        fixture::execute(path, QStringLiteral("CREATE TABLE t(name, tom, title, content)"));
    } else {
        // A real collection, big enough to span many pages, then damaged.
        std::vector<fixture::Article> articles;
        // 200 articles of 2000 characters make about 400000 bytes, far more than the 8192 that the
        // truncated case keeps.
        for (int i = 0; i < 200; ++i) {
            articles.push_back(
                {QStringLiteral("К"), QStringLiteral("Т"), QString::number(i), QString(2000, QLatin1Char('x'))});
        }
        fixture::write_collection(path, {{QStringLiteral("t"), articles, {}}});
        QByteArray bytes = fixture::file_bytes(path);
        if (kind == QLatin1String("zeroed")) {
            // The first 16 bytes are SQLite's header string with its closing zero. The file keeps
            // its length and still looks like a database at first sight.
            bytes = bytes.left(16) + QByteArray(bytes.size() - 16, '\0');
        } else {
            bytes = bytes.left(8192);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Read after the damage, so the last comparison shows that the refused load did not change the
    // file.
    const QByteArray before = fixture::file_bytes(path);
    try {
        PrimaryWindow window(path);
        // Reached only if the constructor did not throw.
        QFAIL("the build should have refused the collection");
    } catch (const core::StartupFailure &failure) {
        const QStringList lines = failure.text().split(QLatin1Char('\n'));
        // The size is checked first because lines up to index 3 are read below. The text is framed
        // by an empty first and last line, with the heading indented by 12 spaces and the path and
        // reason by 20.
        QVERIFY2(lines.size() >= 5, qPrintable(failure.text()));
        QCOMPARE(lines[0], QString());
        QCOMPARE(lines[1], QString(12, QLatin1Char(' ')) + QStringLiteral("Возникла ошибка:"));
        QCOMPARE(lines[2], QString(20, QLatin1Char(' ')) + path);
        QCOMPARE(lines[3], QString(20, QLatin1Char(' ')) + expected);
        QCOMPARE(lines.last(), QString());
    }
    // The exception leaves the load halfway, so the cursor must be restored on that path as well.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(fixture::file_bytes(path), before);
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
