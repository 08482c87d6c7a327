#include "core/appearance.h"
#include "core/output.h"
#include "core/site.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "packages/class_treeview.h"
#include "support/fixture.h"
#include "support/message_box_catcher.h"
#include "support/window_support.h"
#include "tarvelin.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

void show_article(PrimaryWindow &window, const QString &path)
{
    const QModelIndex index = tree_item(window, path);
    window.treeview->setCurrentIndex(index);
    Q_EMIT window.treeview->clicked(index);
}

} // namespace

class TestAppearanceWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void first_start_defaults();
    void other_marker_gives_dark_theme();
    void font_dialog_takes_family_and_size();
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

private:
    std::unique_ptr<fixture::RunFolder> m_run;
};

void TestAppearanceWindow::initTestCase()
{
    // The platform settings store lives in the folder that ctest gives this test.
}

void TestAppearanceWindow::init()
{
    QSettings(QStringLiteral("Trvn"), QStringLiteral("Tarvelin")).clear();
    m_run = std::make_unique<fixture::RunFolder>();
    QDir().mkdir(QStringLiteral("settings"));
    QDir().mkdir(QStringLiteral("saved_files"));
    fixture::write_collection(
        QStringLiteral("data.db"),
        {{QStringLiteral("t"),
          {fixture::article("Книга", "Том 1, часть \"А\".", "Глава* [1]", "<p style=\"color:#000000\">один\nдва</p>"),
           fixture::article("Книга", "Том 2", "Глава 2", "<p>мир</p>"),
           fixture::article("Словарь", "А", "Ёж", "<p>ёж</p>")},
          {}}});
}

void TestAppearanceWindow::cleanup()
{
    m_run.reset();
}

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
    QVERIFY(fixture::write_file(core::font_file, "[\"DejaVu Serif\", 14, \"#123456\"]"));
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        QCOMPARE(window.color_font, QStringLiteral("#ffffff"));
        QCOMPARE(window.styleSheet(), QStringLiteral("QTextBrowser {background-color: #000000; color: #ffffff;}"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#444444")));
        QCOMPARE(window.centralWidget()->palette().color(QPalette::Window), QColor(QStringLiteral("#444444")));
        QCOMPARE(window.menuBar()->palette().color(QPalette::Button), QColor(QStringLiteral("#444444")));
        // Views of tabs opened later take the colours from the window's style sheet.
        window.show();
        window.add_new_tab();
        TextBrowser *view = window.list_text_browser.last();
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
    QTimer::singleShot(50, this, [&] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->currentFont().pointSize(), 18);
        QFont chosen(QStringLiteral("DejaVu Sans"), 12);
        chosen.setBold(true);
        chosen.setItalic(true);
        dialog->setCurrentFont(chosen);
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

    QTimer::singleShot(50, this, [] {
        if (auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget())) {
            dialog->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 30));
            dialog->reject();
        }
    });
    window.font_change();
    QCOMPARE(window.font_for_read.pointSize(), 12);
}

void TestAppearanceWindow::font_change_keeps_the_active_tab()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    show_article(window, QStringLiteral("Словарь/А/Ёж"));
    window.add_new_tab();
    show_article(window, QStringLiteral("Книга/Том 2/Глава 2"));
    window.add_new_tab();
    show_article(window, QStringLiteral("Словарь/А/Ёж"));
    window.tabwidget->setCurrentIndex(1);
    window.font_for_read.setPointSize(9);
    window.apply_font_tabs();
    QCOMPARE(window.tabwidget->currentIndex(), 1);
    for (TextBrowser *view : window.list_text_browser) {
        QCOMPARE(view->font().pointSize(), 9);
    }
    QCOMPARE(window.treeview->currentIndex(), tree_item(window, QStringLiteral("Книга/Том 2/Глава 2")));
    QVERIFY(!window.treeview->isExpanded(tree_item(window, QStringLiteral("Словарь"))));
}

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
    if (marker.isEmpty()) {
        QCOMPARE(window.restart, 0);
        QVERIFY(window.isVisible());
        QCOMPARE(window.color_font, QStringLiteral("#000000"));
        return;
    }
    QCOMPARE(window.restart, 1);
    QVERIFY(!window.isVisible());
    QCOMPARE(fixture::file_bytes(core::font_file),
             QByteArray("[\"Times New Roman\", 18, \"") + marker.toLatin1() + "\"]");
}

void TestAppearanceWindow::geometry_comes_back()
{
    QRect saved;
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(40, 50, 1111, 666);
        QTRY_COMPARE(window.size(), QSize(1111, 666));
        saved = window.geometry();
        QVERIFY(window.close());
    }
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.size(), saved.size());
}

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
    window.treeview->setCurrentIndex(tree_item(window, path));
    QVERIFY(fixture::write_file(QStringLiteral("saved_files/Книга_Том 1 часть А_Глава [1].html"), "older export"));
    window.save_file_html();
    window.save_file_html();
    QCOMPARE(QDir(QStringLiteral("saved_files")).entryList(QDir::Files),
             QStringList{QStringLiteral("Книга_Том 1 часть А_Глава [1].html")});
    const QByteArray content =
        window.article_content(window.tuple_from_database.at(size_t(window.index_select_tree)), !query.isEmpty())
            .value()
            .bytes();
    QVERIFY(content.contains("#000000"));
    QCOMPARE(content.contains("background-color:yellow"), !query.isEmpty());
    QCOMPARE(fixture::file_bytes(QStringLiteral("saved_files/Книга_Том 1 часть А_Глава [1].html")),
             core::export_text(QStringLiteral("Книга"), QStringLiteral("Том 1, часть \"А\"."),
                               QStringLiteral("Глава* [1]"), content, "\n"));
}

void TestAppearanceWindow::export_without_folder_says_so()
{
    QVERIFY(QDir(QStringLiteral("saved_files")).removeRecursively());
    PrimaryWindow window(QStringLiteral("data.db"));
    window.treeview->setCurrentIndex(tree_item(window, QStringLiteral("Словарь/А/Ёж")));
    window.save_file_html();
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Не удалось сохранить файл: saved_files/Словарь_А_Ёж.html"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("saved_files")));
}

namespace {

int pdf_pages(const QByteArray &pdf)
{
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ") +
               pdf.count("/Type /Page/") + pdf.count("/Type /Page>"));
}

} // namespace

void TestAppearanceWindow::print_preview_of_empty_tab()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    const QString pdf = m_run->file_path(QStringLiteral("empty.pdf"));
    QTimer::singleShot(100, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Print what the preview shows into a PDF file.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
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
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
    window.open_help();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(urls.opened.size(), 1);
    QCOMPARE(urls.opened.first(),
             QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("settings/Help_Trvn.html"))));
}

QTEST_MAIN(TestAppearanceWindow)
#include "test_appearance_window.moc"
