/*
 * Starts the program's main window on a small collection and compares its fonts, theme colours,
 * icons, exported files, dialogs and status messages with what is expected. The font file is a
 * JSON array of family, size and a colour marker; tests write it before constructing the window to
 * choose the font and theme, and read it again afterwards to see what was kept. Commands that open
 * a modal dialog block until it is closed, so a timer or a message box catcher is set up before
 * such a call and answers from inside the dialog's event loop. Relative paths are used for icons
 * and exports, so these tests depend on the current folder.
 */
#include "core/appearance.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/reading.h"
#include "core/site.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "packages/class_toolbar.h"
#include "packages/class_treeview.h"
#include "support/contrast.h"
#include "support/fixture.h"
#include "support/message_box_catcher.h"
#include "support/run_folder_test.h"
#include "support/window_support.h"
#include "tarvelin.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// Imitates a user's click on an article. Setting the current index alone does not emit clicked(),
// so the signal is sent by hand after the selection is in place.
void show_article(PrimaryWindow &window, const QString &path)
{
    const QModelIndex index = tree_item(window, path);
    window.treeview->setCurrentIndex(index);
    Q_EMIT window.treeview->clicked(index);
}

// The icon file each command and button shows, by the text or tooltip it
// carries; a command not named here shows no icon.
const QList<std::pair<QString, QString>> icon_of_text = {
    {QStringLiteral("Очистить историю поиска"), QStringLiteral("broom.png")},
    {QStringLiteral("Открыть случайную статью в новой вкладке"), QStringLiteral("random.png")},
    {QStringLiteral("Перегрузить базу данных"), QStringLiteral("database.png")},
    {QStringLiteral("Перезагрузить полную базу данных"), QStringLiteral("database.png")},
    {QStringLiteral("Сохранить статью как файл HTML"), QStringLiteral("document-globe.png")},
    {QStringLiteral("Предпросмотр печати"), QStringLiteral("printer.png")},
    {QStringLiteral("Справка"), QStringLiteral("question.png")},
    {QStringLiteral("О программе"), QStringLiteral("information.png")},
    {QStringLiteral("Выйти из программы :("), QStringLiteral("door-open-in.png")},
    {QStringLiteral("Выход"), QStringLiteral("door-open-in.png")},
    {QStringLiteral("Тема"), QStringLiteral("theme.png")},
    {QStringLiteral("Выбор шрифта"), QStringLiteral("edit.png")},
    {QStringLiteral("Добавить выделенную статью в избранное"), QStringLiteral("bookmark--plus.png")},
    {QStringLiteral("Добавить новую вкладку"), QStringLiteral("ui-tab--plus.png")},
    {QStringLiteral("Предыдущая статья из содержания"), QStringLiteral("navigation-180.png")},
    {QStringLiteral("Следующая статья из содержания"), QStringLiteral("navigation.png")},
    {QStringLiteral("Поиск"), QStringLiteral("magnifier.png")},
    {QStringLiteral(" Открыть"), QStringLiteral("book-open-bookmark.png")},
    {QStringLiteral(" Удалить"), QStringLiteral("bookmark--minus.png")},
};

// The distinct file names in order of first appearance. database.png and door-open-in.png serve
// two commands each, so 19 table entries give 17 names. A name's position here determines its
// colour in icon_colour(), so both writing and recognising icons rely on this order.
QStringList icon_names()
{
    QStringList names;
    for (const auto &[text, name] : icon_of_text) {
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names;
}

// Each icon file is a square of a colour of its own, so that a shown icon
// tells which file it was read from.
QString icon_file(const QString &name, bool dark)
{
    return (dark ? QStringLiteral("icons/dark/") : QStringLiteral("icons/")) + name;
}

// Red tells the name, green and blue tell the set. printer.png is at position 4, so its red is 20
// + 10 × 4 = 60: the light file is (60, 60, 150) and the dark one (60, 200, 30). Red stays within
// 255 for up to 24 names; more would need a smaller step.
QColor icon_colour(const QString &name, bool dark)
{
    const auto index = int(icon_names().indexOf(name));
    return QColor(20 + 10 * index, dark ? 200 : 60, dark ? 30 : 150);
}

// Writes both icon sets below the current folder, except one dark file when a name is given; an
// empty argument leaves out none. A QVERIFY that fails here returns from this helper only, and the
// calling test goes on.
void write_icon_sets(const QString &left_out_of_dark)
{
    QVERIFY(QDir().mkpath(QStringLiteral("icons/dark")));
    for (const QString &name : icon_names()) {
        for (const bool dark : {false, true}) {
            if (dark && name == left_out_of_dark) {
                continue;
            }
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(icon_colour(name, dark));
            // PNG stores the pixels without loss, which lets icon_source() compare colours for
            // equality.
            QVERIFY(image.save(icon_file(name, dark), "PNG"));
        }
    }
}

// The file `icon` was read from, known by its colour: "none" for no icon,
// "blank" for the empty stand-in of a file that could not be read.
QString icon_source(const QIcon &icon)
{
    if (icon.isNull()) {
        return QStringLiteral("none");
    }
    // The squares are of one colour throughout, so the centre pixel is enough and keeps clear of
    // the edges.
    const QColor colour = icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8);
    if (colour.alpha() == 0) {
        return QStringLiteral("blank");
    }
    for (const QString &name : icon_names()) {
        for (const bool dark : {false, true}) {
            if (colour == icon_colour(name, dark)) {
                return icon_file(name, dark);
            }
        }
    }
    // Keeps the colour in the result, so that a failed comparison shows what was drawn.
    return QStringLiteral("unknown ") + colour.name();
}

// The file that should be shown for a text or tooltip. An icon missing from the dark set falls
// back to the light one: in the dark theme with printer.png left out, the print preview command
// expects icons/printer.png, while the others still expect icons/dark/.
QString expected_source(const QString &text, bool dark, const QString &left_out_of_dark)
{
    for (const auto &[known, name] : icon_of_text) {
        if (known == text) {
            return icon_file(name, dark && name != left_out_of_dark);
        }
    }
    return QStringLiteral("none");
}

// The colours each link of a page is drawn in, by the link's target.
QMap<QString, QList<QColor>> link_colours(const QTextDocument &document)
{
    // A link with markup inside is split into several fragments: "#x" has a bold word in the
    // middle and so gives three. Colours are collected without duplicates, so a list of one entry
    // means that all fragments of the link agree.
    QMap<QString, QList<QColor>> colours;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // operator[] adds an empty list for a target not met before. Text outside links has an
            // empty target and gathers under the empty key, which is removed at the end.
            QList<QColor> &seen = colours[format.anchorHref()];
            if (!seen.contains(format.foreground().color())) {
                seen << format.foreground().color();
            }
        }
    }
    colours.remove(QString());
    return colours;
}

// How many pixels of `image` are within a small distance of `colour`.
int pixels_near(const QImage &image, const QColor &colour)
{
    // The differences of the three channels are added up, and a sum of up to 24 counts as near.
    // For pure blue (0, 0, 255), the pixel (10, 10, 251) differs by 10 + 10 + 4 = 24 and is
    // counted; (10, 10, 250) is not.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <=
                24) {
                ++count;
            }
        }
    }
    return count;
}

// The articles are made for particular tests. The first has punctuation in its titles for the
// export's file name, and a colour and a line break in its text. The last has a link with a bold
// part, a link with a colour of its own and a footnote link that is also an anchor, for the link
// colour test.
std::vector<fixture::Table> collection()
{
    return {
        {QStringLiteral("t"),
         {fixture::article("Книга", "Том 1, часть \"А\".", "Глава* [1]", "<p style=\"color:#000000\">один\nдва</p>"),
          fixture::article("Книга", "Том 2", "Глава 2", "<p>мир</p>"),
          fixture::article("Словарь", "А", "Ёж", "<p>ёж</p>"),
          fixture::article("Словарь", "Б", "Ссылки",
                           "<p>См. <a href=\"#x\">ссылку на <b>другую</b> статью словаря</a>, "
                           "<a href=\"#y\" style=\"color:#ff0000\">красную ссылку</a> и сноску "
                           "<a href=\"#z\" id=\"note-1\"><sup>[1]</sup></a>.</p>")},
         {}}};
}

} // namespace

// Tests that need a window construct their own. What has to pass from one start of the program to
// the next therefore goes through the files in the run folder or the settings store, never through
// a shared object.
class TestAppearanceWindow : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestAppearanceWindow()
        : fixture::RunFolderTest(collection())
    {
    }

private Q_SLOTS:
    void initTestCase();
    void first_start_defaults();
    void other_marker_gives_dark_theme();
    void font_dialog_takes_family_and_size();
    void font_dialog_ok_without_a_choice_data();
    void font_dialog_ok_without_a_choice();
    void font_change_keeps_the_active_tab();
    void theme_box_data();
    void theme_box();
    void geometry_comes_back();
    void export_writes_the_page_data();
    void export_writes_the_page();
    void export_without_folder_says_so();
    void print_preview();
    void print_preview_of_empty_tab();
    void about_and_help();
    void help_that_nothing_opens();
    void icons_of_the_theme_data();
    void icons_of_the_theme();
    void links_of_the_theme_data();
    void links_of_the_theme();

private:
    // An empty geometry store and a saved_files/ folder for the exports.
    void prepare_test() override;
};

void TestAppearanceWindow::initTestCase()
{
    // The platform settings store lives in the folder that ctest gives this test.
}

void TestAppearanceWindow::prepare_test()
{
    // Without this, a size saved by an earlier test would be restored in the next one, and
    // geometry_comes_back() could find a value it did not save itself.
    QSettings(QStringLiteral("Trvn"), QStringLiteral("Tarvelin")).clear();
    QDir().mkdir(QStringLiteral("saved_files"));
}

// No font file is written first, so the window has to fall back on its built-in font and the light
// theme. The inner scope destroys the window before the file is read, so the comparison sees what
// a complete run leaves on disk.
void TestAppearanceWindow::first_start_defaults()
{
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        QCOMPARE(window.font_for_read.family(), QStringLiteral("Times New Roman"));
        QCOMPARE(window.font_for_read.pointSize(), 18);
        QCOMPARE(window.color_font, QStringLiteral("#000000"));
        QCOMPARE(window.styleSheet(), QStringLiteral("QTextBrowser {background-color: #ffffff; color: #000000;}"));
        QCOMPARE(QApplication::palette().color(QPalette::Button), QColor(QStringLiteral("#ececec")));
        QVERIFY(window.close());
    }
    QCOMPARE(fixture::file_bytes(core::font_file), QByteArray("[\"Times New Roman\", 18, \"#000000\"]"));
}

void TestAppearanceWindow::other_marker_gives_dark_theme()
{
    // The marker is neither of the two known values. Anything but #000000 is expected to select
    // the dark theme, and the last check shows that the stored #123456 is then replaced by
    // #ffffff, while family and size are kept.
    QVERIFY(fixture::write_file(core::font_file, "[\"DejaVu Serif\", 14, \"#123456\"]"));
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        QCOMPARE(window.color_font, QStringLiteral("#ffffff"));
        QCOMPARE(window.styleSheet(), QStringLiteral("QTextBrowser {background-color: #000000; color: #ffffff;}"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#444444")));
        // The application's palette alone is not enough: the central widget and the menu bar are
        // asked separately for the colours they really use.
        QCOMPARE(window.centralWidget()->palette().color(QPalette::Window), QColor(QStringLiteral("#444444")));
        QCOMPARE(window.menuBar()->palette().color(QPalette::Button), QColor(QStringLiteral("#444444")));
        // Views of tabs opened later take the colours from the window's style sheet.
        window.show();
        window.add_new_tab();
        TextBrowser *view = window.list_text_browser.last();
        // Retried, because a style sheet reaches a new view's palette only when the view is
        // polished, which may need events to be processed.
        QTRY_COMPARE(view->viewport()->palette().color(view->viewport()->backgroundRole()), QColor(Qt::black));
        QCOMPARE(view->palette().color(QPalette::Text), QColor(Qt::white));
        show_article(window, QStringLiteral("Словарь/А/Ёж"));
        QCOMPARE(view->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(view->font().pointSize(), 14);
        QVERIFY(window.close());
    }
    QCOMPARE(fixture::file_bytes(core::font_file), QByteArray("[\"DejaVu Serif\", 14, \"#ffffff\"]"));
}

void TestAppearanceWindow::font_dialog_takes_family_and_size()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    show_article(window, QStringLiteral("Словарь/А/Ёж"));
    QString family;
    // Started before font_change(), which does not return while the dialog is open; the lambda
    // runs inside the dialog's event loop. It captures local variables by reference, which works
    // because they outlive that call.
    QTimer::singleShot(50, this, [&] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->currentFont().pointSize(), 18);
        QFont chosen(QStringLiteral("DejaVu Sans"), 12);
        // Bold and italic are chosen on purpose: the window takes over family and size only, and
        // the checks below see that both styles are dropped.
        chosen.setBold(true);
        chosen.setItalic(true);
        dialog->setCurrentFont(chosen);
        // Read back from the dialog, because a machine without this family may have another one
        // selected in its place.
        family = dialog->currentFont().family();
        dialog->accept();
    });
    window.font_change();
    QVERIFY(!family.isEmpty());
    QCOMPARE(window.font_for_read.family(), family);
    QCOMPARE(window.font_for_read.pointSize(), 12);
    const QFont used = window.list_text_browser.first()->font();
    QCOMPARE(used.family(), family);
    QCOMPARE(used.pointSize(), 12);
    QVERIFY(!used.bold());
    QVERIFY(!used.italic());

    // The second round cancels. Size 30 was selected in the dialog, so if a rejected choice were
    // applied, the size would no longer be the 12 of the first round.
    QTimer::singleShot(50, this, [] {
        if (auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget())) {
            dialog->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 30));
            dialog->reject();
        }
    });
    window.font_change();
    QCOMPARE(window.font_for_read.pointSize(), 12);
}

// An empty size means that OK is pressed without typing anything. Typing 18 again repeats the
// current size and counts as no change; 12 is a real one.
void TestAppearanceWindow::font_dialog_ok_without_a_choice_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("changes");
    QTest::newRow("untouched") << QString() << false;
    QTest::newRow("the same size typed again") << QStringLiteral("18") << false;
    QTest::newRow("another size typed") << QStringLiteral("12") << true;
}

// The stored family is absent, so the dialog shows a substitute the user never picked. OK without
// a real change must leave the stored family alone; once another size is typed, the offered family
// is accepted with it.
void TestAppearanceWindow::font_dialog_ok_without_a_choice()
{
    QFETCH(QString, size);
    QFETCH(bool, changes);
    // A family that no machine has: the dialog has to offer another one.
    const QString absent = QStringLiteral("Tarvelin Absent Serif");
    const QByteArray stored = "[\"Tarvelin Absent Serif\", 18, \"#000000\"]";
    QVERIFY(fixture::write_file(core::font_file, stored));
    QString offered;
    QString accepted;
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        show_article(window, QStringLiteral("Словарь/А/Ёж"));
        QCOMPARE(window.font_for_read.family(), absent);
        // A repeating timer rather than a single shot: it tries again every 20 ms until the dialog
        // is really visible, since keys are typed into it.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                return;
            }
            // Stopped before typing and clicking, so that a further tick cannot answer the same
            // dialog twice.
            answer.stop();
            offered = dialog->currentFont().family();
            if (!size.isEmpty()) {
                for (auto *edit : dialog->findChildren<QLineEdit *>()) {
                    // The dialog gives no direct access to its size field, so it is recognised as
                    // the editable line edit with an integer validator. Selecting everything first
                    // makes the typed digits replace the old size instead of being added to it.
                    if (!edit->isReadOnly() && qobject_cast<const QIntValidator *>(edit->validator())) {
                        edit->selectAll();
                        QTest::keyClicks(edit, size);
                    }
                }
            }
            accepted =
                dialog->currentFont().family() + QLatin1Char('/') + QString::number(dialog->currentFont().pointSize());
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            // If there is no OK button, the dialog is rejected, so that font_change() returns and
            // the checks below can run instead of the test hanging.
            if (QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr) {
                ok->click();
            } else {
                dialog->reject();
            }
        });
        answer.start(20);
        window.font_change();
        // Shows that the timer really met a dialog, and that the dialog offered some other family
        // than the absent one; otherwise the checks that follow would prove nothing.
        QVERIFY(!offered.isEmpty());
        QVERIFY(offered != absent);
        if (changes) {
            QCOMPARE(accepted, offered + QLatin1Char('/') + size);
            QCOMPARE(window.font_for_read.family(), offered);
            QCOMPARE(window.font_for_read.pointSize(), size.toInt());
        } else {
            // The substitute seen in the dialog must not have leaked into the window's font.
            QCOMPARE(window.font_for_read.family(), absent);
            QCOMPARE(window.font_for_read.pointSize(), 18);
        }
        QCOMPARE(window.list_text_browser.first()->font().family(), window.font_for_read.family());
        QCOMPARE(window.list_text_browser.first()->font().pointSize(), window.font_for_read.pointSize());
        QVERIFY(window.close());
    }
    if (changes) {
        QCOMPARE(fixture::file_bytes(core::font_file),
                 QByteArray("[\"") + offered.toUtf8() + QByteArray("\", ") + size.toUtf8() + ", \"#000000\"]");
    } else {
        // Compared byte for byte: the absent family is still named, so the choice comes back on a
        // machine that has it.
        QCOMPARE(fixture::file_bytes(core::font_file), stored);
    }
}

// Three tabs are open and the middle one is active when the font is applied. Applying it must
// reach the views of all three tabs without changing the active tab or the tree's selection.
void TestAppearanceWindow::font_change_keeps_the_active_tab()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    show_article(window, QStringLiteral("Словарь/А/Ёж"));
    window.add_new_tab();
    show_article(window, QStringLiteral("Книга/Том 2/Глава 2"));
    window.add_new_tab();
    show_article(window, QStringLiteral("Словарь/А/Ёж"));
    window.tabwidget->setCurrentIndex(1);
    // Sets the font directly and calls the step that applies it, so no dialog is needed here.
    window.font_for_read.setPointSize(9);
    window.apply_font_tabs();
    QCOMPARE(window.tabwidget->currentIndex(), 1);
    for (TextBrowser *view : window.list_text_browser) {
        QCOMPARE(view->font().pointSize(), 9);
    }
    QCOMPARE(window.treeview->currentIndex(), tree_item(window, QStringLiteral("Книга/Том 2/Глава 2")));
    // The first and third tabs show an article from this branch. It has to stay collapsed, since
    // the active tab's article is in the other one.
    QVERIFY(!window.treeview->isExpanded(tree_item(window, QStringLiteral("Словарь"))));
}

// The button is the text of the one to press. The marker is what the font file must hold
// afterwards; an empty marker means that the change was cancelled.
void TestAppearanceWindow::theme_box_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("marker");
    QTest::newRow("dark, ОК") << true << QStringLiteral("ОК") << QStringLiteral("#ffffff");
    QTest::newRow("light while light, ОК") << false << QStringLiteral("ОК") << QStringLiteral("#000000");
    QTest::newRow("dark, Отмена") << true << QStringLiteral("Отмена") << QString();
}

void TestAppearanceWindow::theme_box()
{
    QFETCH(bool, dark);
    QFETCH(QString, button);
    QFETCH(QString, marker);
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    // Has to exist before the menu command, because the box is modal and the command waits for its
    // answer.
    MessageBoxCatcher catcher(button);
    if (dark) {
        window.menu_theme_dark();
    } else {
        window.menu_theme_light();
    }
    QCOMPARE(catcher.seen.size(), 1);
    const MessageBoxCatcher::Seen &box = catcher.seen.first();
    QCOMPARE(box.title, QStringLiteral("Тарвелин -- Изменение темы"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QVERIFY(box.has_parent);
    QCOMPARE(box.button_texts.size(), 2);
    QVERIFY(box.button_texts.contains(QStringLiteral("ОК")) && box.button_texts.contains(QStringLiteral("Отмена")));
    QCOMPARE(box.default_button, QStringLiteral("ОК"));
    QCOMPARE(box.text, core::theme_question(dark ? QStringLiteral("темную") : QStringLiteral("светлую")));
    // After Отмена nothing may change: no restart is requested, the window stays open and the
    // light marker remains.
    if (marker.isEmpty()) {
        QCOMPARE(window.restart, 0);
        QVERIFY(window.isVisible());
        QCOMPARE(window.color_font, QStringLiteral("#000000"));
        return;
    }
    // After ОК the window asks for a restart and closes, also when the chosen theme is the current
    // one. The marker has to be on disk while the window object still exists, since this test does
    // not wait for its destruction.
    QCOMPARE(window.restart, 1);
    QVERIFY(!window.isVisible());
    QCOMPARE(fixture::file_bytes(core::font_file),
             QByteArray("[\"Times New Roman\", 18, \"") + marker.toLatin1() + "\"]");
}

// The first window lives in an inner scope, so it is closed and destroyed before the second one is
// constructed. The second has its size without ever being shown; the position is not compared.
void TestAppearanceWindow::geometry_comes_back()
{
    QRect saved;
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(40, 50, 1111, 666);
        // Retried, because the window system may apply a new geometry only after some events.
        QTRY_COMPARE(window.size(), QSize(1111, 666));
        saved = window.geometry();
        QVERIFY(window.close());
    }
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.size(), saved.size());
}

// The word searched for occurs in the article that is exported, so the second row exports a page
// with highlighted matches.
void TestAppearanceWindow::export_writes_the_page_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("full collection") << QString();
    QTest::newRow("after a search") << QStringLiteral("один");
}

void TestAppearanceWindow::export_writes_the_page()
{
    QFETCH(QString, query);
    PrimaryWindow window(QStringLiteral("data.db"));
    if (!query.isEmpty()) {
        window.lineedit_search_query->setText(query);
        window.process_search_query();
    }
    // Nothing selected: nothing written.
    window.save_file_html();
    QVERIFY(QDir(QStringLiteral("saved_files")).isEmpty());

    const QString path = QStringLiteral("Книга/Том 1, часть \"А\"./Глава* [1]");
    // Selecting the index is enough here: unlike show_article(), no click is sent, so the export
    // works from the tree's selection.
    window.treeview->setCurrentIndex(tree_item(window, path));
    // The file name comes from the three titles joined by underscores. Comma, quotes, full stop
    // and asterisk are dropped and the brackets stay: "Том 1, часть "А"." gives "Том 1 часть А"
    // and "Глава* [1]" gives "Глава [1]". An older file of that name has to be overwritten.
    QVERIFY(fixture::write_file(QStringLiteral("saved_files/Книга_Том 1 часть А_Глава [1].html"), "older export"));
    window.save_file_html();
    // Saving again must replace the file rather than add a numbered copy, so the folder lists a
    // single name.
    window.save_file_html();
    QCOMPARE(QDir(QStringLiteral("saved_files")).entryList(QDir::Files),
             QStringList{QStringLiteral("Книга_Том 1 часть А_Глава [1].html")});
    // Builds the page as the window does, with matches marked if there was a search.
    // index_select_tree is the position of the selected article in tuple_from_database, so it is
    // read only after the selection has been made.
    const QByteArray content =
        window.article_content(window.tuple_from_database.at(size_t(window.index_select_tree)), !query.isEmpty())
            .value()
            .bytes();
    // The article's own black is still in the exported text, and the yellow background is there
    // exactly when a search was made.
    QVERIFY(content.contains("#000000"));
    QCOMPARE(content.contains("background-color:yellow"), !query.isEmpty());
    QCOMPARE(fixture::file_bytes(QStringLiteral("saved_files/Книга_Том 1 часть А_Глава [1].html")),
             core::export_text(QStringLiteral("Книга"), QStringLiteral("Том 1, часть \"А\"."),
                               QStringLiteral("Глава* [1]"), content, "\n"));
}

void TestAppearanceWindow::export_without_folder_says_so()
{
    // Takes away the folder that prepare_test() has just made. The export has to report the path
    // it could not write, and must not create the folder by itself.
    QVERIFY(QDir(QStringLiteral("saved_files")).removeRecursively());
    PrimaryWindow window(QStringLiteral("data.db"));
    window.treeview->setCurrentIndex(tree_item(window, QStringLiteral("Словарь/А/Ёж")));
    window.save_file_html();
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Не удалось сохранить файл: saved_files/Словарь_А_Ёж.html"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("saved_files")));
}

namespace {

// Counts the page objects of a PDF by their type entry. The character after the name is part of
// each pattern, because "/Type /Pages" marks the page tree and would otherwise be counted as a
// page too.
int pdf_pages(const QByteArray &pdf)
{
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ") +
               pdf.count("/Type /Page/") + pdf.count("/Type /Page>"));
}

} // namespace

// An empty tab still has to print one page, not none and not a failure.
void TestAppearanceWindow::print_preview_of_empty_tab()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    const QString pdf = run_folder().file_path(QStringLiteral("empty.pdf"));
    QTimer::singleShot(100, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Print what the preview shows into a PDF file.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        // Makes the window's own painting code run once more, now into the PDF printer set up
        // above. Output format and file name have to be set before this.
        Q_EMIT dialog->paintRequested(dialog->printer());
        dialog->reject();
    });
    window.print_active_tab();
    QCOMPARE(pdf_pages(fixture::file_bytes(pdf)), 1);
}

void TestAppearanceWindow::print_preview()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    show_article(window, QStringLiteral("Словарь/А/Ёж"));
    bool seen = false;
    QTimer::singleShot(100, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Tells that the lambda got past the check for the dialog. A QVERIFY inside it returns
        // from the lambda only, so the test itself looks at this flag at the end.
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Тарвелин -- Предпросмотр печати"));
        QCOMPARE(dialog->parentWidget(), &window);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->printer()->resolution(), QPrinter(QPrinter::HighResolution).resolution());
        dialog->reject();
    });
    window.print_active_tab();
    QVERIFY(seen);
}

void TestAppearanceWindow::about_and_help()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    {
        // The scope ends the catcher before the help command is tested.
        MessageBoxCatcher catcher;
        window.about_app();
        QCOMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen.first().title, QStringLiteral("Тарвелин -- О программе"));
        QCOMPARE(catcher.seen.first().text,
                 core::about_text(core::built_in_site_settings().author, core::built_in_site_settings().email,
                                  core::built_in_site_settings().site));
        QVERIFY(catcher.seen.first().has_parent);
    }
    UrlCatcher urls;
    // Sends file URLs to the catcher's open slot instead of a real browser. The handler is removed
    // right after the command, before `urls` goes out of scope, so no later request can reach a
    // destroyed object.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
    // The start-up's own message is not what the command says.
    window.statusBar()->clearMessage();
    window.open_help();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(urls.opened.size(), 1);
    QCOMPARE(urls.opened.first(),
             QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("settings/Help_Trvn.html"))));
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
}

void TestAppearanceWindow::help_that_nothing_opens()
{
    // The offscreen platform has no handler for any URL; anywhere else this
    // would open a real browser.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QSKIP("needs the offscreen platform, which cannot open a URL");
    }
    PrimaryWindow window(QStringLiteral("data.db"));
    // A message without a time limit: QStatusBar drops the timer of any
    // earlier one, and makes a new one only for a message that goes by itself.
    window.statusBar()->showMessage(QString());
    QVERIFY(!window.statusBar()->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly));

    // The platform's warning is expected here. It also has to appear: QtTest fails a test whose
    // announced message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not support.*Help_Trvn\\.html")));
    window.open_help();
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Не удалось открыть справку: ") +
                 QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("settings/Help_Trvn.html"))));
    // Shown for 5000 ms: the status bar's own timer, started by showMessage.
    const QTimer *timer = window.statusBar()->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 5000);
}

// The marker selects the theme and `dark` states which set is then expected. The first row has a
// complete dark set as well, so it would show a light window that picks from the wrong folder.
void TestAppearanceWindow::icons_of_the_theme_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("left_out_of_dark"); // missing from icons/dark/
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme beside a dark set") << QByteArray("#000000") << QString() << false;
    QTest::newRow("dark theme") << QByteArray("#ffffff") << QString() << true;
    QTest::newRow("dark theme, icon missing from the dark set")
        << QByteArray("#ffffff") << QStringLiteral("printer.png") << true;
}

void TestAppearanceWindow::icons_of_the_theme()
{
    QFETCH(QByteArray, marker);
    QFETCH(QString, left_out_of_dark);
    QFETCH(bool, dark);
    // Icons and font file have to be in place before the window is constructed, because it sets up
    // its commands and their icons from them.
    write_icon_sets(left_out_of_dark);
    QVERIFY(fixture::write_file(core::font_file, "[\"Times New Roman\", 18, \"" + marker + "\"]"));
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Two parallel lists, filled by note() in the same order, one line for each command or button.
    // In the light theme a toolbar line reads "toolbar Предпросмотр печати: icons/printer.png".
    // They are compared as a whole at the end, so a difference names the place and the text.
    QStringList shown;
    QStringList expected;
    auto note = [&](const QString &where, const QString &text, const QIcon &icon) {
        shown << where + text + QStringLiteral(": ") + icon_source(icon);
        expected << where + text + QStringLiteral(": ") + expected_source(text, dark, left_out_of_dark);
    };
    for (QAction *action : window.panel_icon->actions()) {
        if (!action->isSeparator()) {
            note(QStringLiteral("toolbar "), action->text(), action->icon());
        }
    }
    for (QAction *menu : window.menuBar()->actions()) {
        // Each entry of the menu bar is taken to have a menu; an entry without one would give a
        // null pointer here.
        for (QAction *action : menu->menu()->actions()) {
            if (!action->isSeparator()) {
                note(menu->text() + QStringLiteral(" menu "), action->text(), action->icon());
            }
        }
    }
    for (QToolButton *button : {window.button_add_tab, window.button_up_tree, window.button_down_tree}) {
        note(QStringLiteral("tab corner "), button->toolTip(), button->icon());
    }
    note(QStringLiteral("search "), window.button_search->text(), window.button_search->icon());
    for (QToolButton *button : window.panel_favorites->findChildren<QToolButton *>()) {
        note(QStringLiteral("favourites "), button->text(), button->icon());
    }
    // The tree's context menu is made anew for every request.
    QTimer poll;
    // The context menu blocks the call that opens it, so its entries are read from a timer that
    // waits for the popup. Escape then closes the menu and lets the call return.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        poll.stop();
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator()) {
                note(QStringLiteral("tree menu "), action->text(), action->icon());
            }
        }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll.start(20);
    window.initialize_tree_context_menu(QPoint(5, 5));
    // The timer is stopped only once a menu has been seen. If it still ran, the tree menu's lines
    // would be missing from both lists, and comparing them would not show it.
    QVERIFY(!poll.isActive());

    QCOMPARE(shown, expected);
    // Every icon file is shown somewhere, the one left out of the dark set too.
    for (const QString &name : icon_names()) {
        // The slash before the name makes the match start at the beginning of a file name, in
        // either folder.
        QVERIFY2(shown.join(QLatin1Char('\n')).contains(QLatin1Char('/') + name), qPrintable(name));
    }
}

void TestAppearanceWindow::links_of_the_theme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

void TestAppearanceWindow::links_of_the_theme()
{
    QFETCH(bool, dark);
    const core::Theme theme = dark ? core::dark_theme() : core::light_theme();
    // The theme's own marker goes into the font file, so the window starts in the theme whose
    // colours are compared below.
    QVERIFY(fixture::write_file(core::font_file, "[\"Times New Roman\", 18, \"" + theme.marker.toLatin1() + "\"]"));
    // A saved tab: its page is loaded before the theme is applied.
    QVERIFY(fixture::write_file(core::tab_history_file, "[\"Словарь/Б/Ссылки\", 0]"));
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Taken from the application's palette after the start, and used below as the colour expected
    // of links without one of their own.
    const QColor link = QApplication::palette().color(QPalette::Link);
    if (dark) {
        QCOMPARE(link, QColor(theme.link));
        QCOMPARE(QApplication::palette().color(QPalette::LinkVisited), QColor(theme.link_visited));
    } else {
        // The light palette keeps the link colours Qt derives from its colour.
        QCOMPARE(link, QPalette(QColor(theme.base)).color(QPalette::Link));
    }

    // The first pass looks at the tab restored from the history, the second at one opened after
    // the theme was applied. Their pages are loaded at different moments, so either could keep
    // stale link colours on its own.
    for (const bool later_tab : {false, true}) {
        if (later_tab) {
            window.add_new_tab();
            show_article(window, QStringLiteral("Словарь/Б/Ссылки"));
        }
        TextBrowser *view = window.list_text_browser.last();
        QCOMPARE(window.tabwidget->currentWidget(), view);
        QWidget *viewport = view->viewport();
        // The background is waited for first, so that the picture grabbed below is drawn with the
        // theme's colours.
        QTRY_COMPARE(viewport->palette().color(viewport->backgroundRole()), QColor(theme.background));

        // Every part of a link, also one that names a target of its own.
        const QMap<QString, QList<QColor>> colours = link_colours(*view->document());
        QCOMPARE(colours.value(QStringLiteral("#x")), QList<QColor>{link});
        QCOMPARE(colours.value(QStringLiteral("#z")), QList<QColor>{link});
        // A link the page colours itself keeps its colour.
        QCOMPARE(colours.value(QStringLiteral("#y")), QList<QColor>{QColor(Qt::red)});
        // Drawn so, too: the underline at least is in the link's colour.
        const QImage drawn = viewport->grab().toImage();
        QVERIFY2(pixels_near(drawn, link) > 0, later_tab ? "tab opened later" : "saved tab");
        if (dark) {
            // Pure blue is the usual link colour on light pages and must not be left anywhere in
            // the dark view.
            QCOMPARE(pixels_near(drawn, QColor(Qt::blue)), 0);
            // Readable on the view's black, as WCAG asks of text (4.5:1).
            const QColor background = viewport->palette().color(viewport->backgroundRole());
            QVERIFY2(contrast_ratio(link, background) >= 4.5,
                     qPrintable(QString::number(contrast_ratio(link, background))));
            // The test follows no link, so none is drawn as visited; that colour is judged from
            // the palette alone.
            const QColor visited = QApplication::palette().color(QPalette::LinkVisited);
            QVERIFY2(contrast_ratio(visited, background) >= 4.5,
                     qPrintable(QString::number(contrast_ratio(visited, background))));
        }
    }
}

QTEST_MAIN(TestAppearanceWindow)
#include "test_appearance_window.moc"
