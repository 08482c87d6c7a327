/*
 * Checks that the texts Qt itself supplies appear in Russian in two dialogs, on the tab bar's
 * scroll buttons and in two context menus. The translation is installed once before the tests, and
 * each data row then makes a window of its own. Expected texts are looked up in the installed
 * translation by context and source text, then compared with what the widgets hold. Dialogs that
 * block their caller are read from a timer, which has to be started before the call that opens
 * them.
 */
#include "core/translation.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "packages/class_treeview.h"
#include "support/fixture.h"
#include "support/run_folder_test.h"
#include "support/window_support.h"
#include "tarvelin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Runs `inspect` on the modal dialog of type T once it shows, then closes it
// as its cancel button does. Called before the call that opens the dialog
// and blocks in it.
template <typename T> void when_dialog_shows(QObject *context, const std::function<void(T *)> &inspect, bool *seen)
{
    // The blocked call runs an event loop of its own, and the timer fires inside it. The caller's
    // `seen` and whatever `inspect` refers to must stay alive until then.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, inspect, seen] {
        // The cast gives null while no modal widget is up or while it is of another type; that
        // tick does nothing and the next one, 10 ms later, looks again.
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Deletion is deferred because this lambda is running from the timer's own signal.
            // Stopping the timer first keeps a second tick from handling the same dialog.
            timer->deleteLater();
            timer->stop();
            *seen = true;
            inspect(dialog);
            dialog->reject();
        }
    });
    timer->start(10);
}

// Every text a dialog shows of its own: its title, its labels, the titles
// of its boxes, its buttons and their tool tips, its actions.
QStringList dialog_texts(const QWidget *dialog)
{
    // findChildren searches at every depth and does not ask whether a widget is visible, so texts
    // of hidden children are collected too.
    QStringList texts{dialog->windowTitle()};
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        texts << label->text();
    }
    for (const QGroupBox *box : dialog->findChildren<QGroupBox *>()) {
        texts << box->title();
    }
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        texts << button->text() << button->toolTip();
    }
    for (const QAction *action : dialog->findChildren<QAction *>()) {
        texts << action->text();
    }
    return texts;
}

// A context menu's entries without their shortcuts, "-" for a separator.
QStringList menu_entries(const QMenu *menu)
{
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        // Qt puts the shortcut after a tab character: "&Undo\tCtrl+Z" becomes "&Undo". Shortcuts
        // would otherwise have to be part of the expected entries.
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text().section(QLatin1Char('\t'), 0, 0));
    }
    return entries;
}

// The first article contains a link and the word "ссылка", which context_menus() looks for to be
// sure that the article is loaded before it opens the menu.
std::vector<fixture::Table> collection()
{
    return {{QStringLiteral("t"),
             {fixture::article("Книга", "Том 1", "Глава 1", "<p>Начало <a href=\"#конец\">ссылка</a> и текст.</p>"),
              fixture::article("Книга", "Том 1", "Глава 2")},
             {}}};
}

enum class Place { FontDialog, PrintPreview, TabBar };
enum class Field { QueryField, ArticleView };

} // namespace

// Test data columns travel as QVariant, which needs both enums known as metatypes. The macro
// specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Field)

// Qt's own texts in the window, its dialogs and its context menus, with
// Qt's Russian translation installed by the program's own loader before
// the window is made, as the program's start does.
class TestQtTexts : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestQtTexts()
        : fixture::RunFolderTest(collection())
    {
    }

private Q_SLOTS:
    void initTestCase();
    void qt_texts_data();
    void qt_texts();
    void context_menus_data();
    void context_menus();
};

void TestQtTexts::initTestCase()
{
    // This runs before the other test functions, and a failure here keeps them from running. An
    // empty result means that no translation was loaded.
    const QString loaded = core::install_qt_translation(*qApp);
    QVERIFY2(!loaded.isEmpty(), "Qt's Russian translation is missing: install qt6-translations-l10n");
}

void TestQtTexts::qt_texts_data()
{
    // Context and source must match Qt's own strings exactly, ampersands included, as in "Font
    // st&yle". A lookup that misses returns the source unchanged, which fails the rows marked
    // true.
    QTest::addColumn<Place>("place");
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    // Whether Russian says it otherwise than English.
    QTest::addColumn<bool>("differs");

    QTest::newRow("font dialog: title") << Place::FontDialog << QByteArray("QFontDialog") << QByteArray("Select Font")
                                        << true;
    QTest::newRow("font dialog: family") << Place::FontDialog << QByteArray("QFontDialog") << QByteArray("&Font")
                                         << true;
    QTest::newRow("font dialog: style") << Place::FontDialog << QByteArray("QFontDialog") << QByteArray("Font st&yle")
                                        << true;
    QTest::newRow("font dialog: size") << Place::FontDialog << QByteArray("QFontDialog") << QByteArray("&Size") << true;
    QTest::newRow("font dialog: effects")
        << Place::FontDialog << QByteArray("QFontDialog") << QByteArray("Effects") << true;
    QTest::newRow("font dialog: sample") << Place::FontDialog << QByteArray("QFontDialog") << QByteArray("Sample")
                                         << true;
    // Standard buttons get their texts from the platform theme, so their context is not the
    // dialog's class.
    QTest::newRow("font dialog: cancel button")
        << Place::FontDialog << QByteArray("QPlatformTheme") << QByteArray("Cancel") << true;
    // Russian keeps "OK" as it is; the button is there all the same.
    QTest::newRow("font dialog: OK button")
        << Place::FontDialog << QByteArray("QPlatformTheme") << QByteArray("OK") << false;
    QTest::newRow("print preview: print")
        << Place::PrintPreview << QByteArray("QPrintPreviewDialog") << QByteArray("Print") << true;
    QTest::newRow("print preview: zoom out")
        << Place::PrintPreview << QByteArray("QPrintPreviewDialog") << QByteArray("Zoom out") << true;
    QTest::newRow("print preview: page setup")
        << Place::PrintPreview << QByteArray("QPrintPreviewDialog") << QByteArray("Page setup") << true;
    QTest::newRow("tab bar: scroll left")
        << Place::TabBar << QByteArray("QTabBar") << QByteArray("Scroll Left") << true;
    QTest::newRow("tab bar: scroll right")
        << Place::TabBar << QByteArray("QTabBar") << QByteArray("Scroll Right") << true;
}

void TestQtTexts::qt_texts()
{
    QFETCH(Place, place);
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(bool, differs);

    const QString english = QString::fromLatin1(source);
    const QString russian = QCoreApplication::translate(context.constData(), source.constData());
    // Guards the lookup itself: an untranslated "Cancel" would equal its English source and fail
    // here, before any window is made. For "OK" the two must be equal.
    QCOMPARE(russian != english, differs);

    PrimaryWindow window(QStringLiteral("data.db"));
    QStringList texts;
    bool seen = false;
    switch (place) {
    case Place::FontDialog:
        // By the time font_change() returns, the timer has filled `texts`, set `seen` and rejected
        // the dialog. If no font dialog came up, `seen` is still false.
        when_dialog_shows<QFontDialog>(
            this, [&texts](QFontDialog *dialog) { texts = dialog_texts(dialog); }, &seen);
        window.font_change();
        QVERIFY(seen);
        break;
    case Place::PrintPreview:
        when_dialog_shows<QPrintPreviewDialog>(
            this, [&texts](QPrintPreviewDialog *dialog) { texts = dialog_texts(dialog); }, &seen);
        window.print_active_tab();
        QVERIFY(seen);
        break;
    case Place::TabBar:
        // The scroll buttons are children of the tab bar and carry their text as an accessible
        // name. No dialog is involved, so they are read directly.
        for (const QToolButton *button : window.tabwidget->tabBar()->findChildren<QToolButton *>()) {
            texts << button->accessibleName();
        }
        break;
    }
    QVERIFY2(texts.contains(russian), qPrintable(texts.join(QStringLiteral(" | "))));
    // For "OK" the English and the Russian text are the same string, so demanding its absence
    // would contradict the check above.
    if (differs) {
        QVERIFY2(!texts.contains(english), qPrintable(texts.join(QStringLiteral(" | "))));
    }
}

void TestQtTexts::context_menus_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QByteArray>("context");
    // Entries stand in menu order as Qt's source texts, with "-" for a separator, the same form
    // that menu_entries() returns.
    QTest::addColumn<QList<QByteArray>>("entries");

    QTest::newRow("query field") << Field::QueryField << QByteArray("QLineEdit")
                                 << QList<QByteArray>{"&Undo",  "&Redo",  "-", "Cu&t",      "&Copy",
                                                      "&Paste", "Delete", "-", "Select All"};
    // Copying a link's address is offered everywhere in the view, enabled
    // only over a link.
    QTest::newRow("article view") << Field::ArticleView << QByteArray("QWidgetTextControl")
                                  << QList<QByteArray>{"&Copy", "Copy &Link Location", "-", "Select All"};
}

// The standard context menu that a right click opens in a text field or
// view: each entry is the translation's, none is English.
void TestQtTexts::context_menus()
{
    QFETCH(Field, field);
    QFETCH(QByteArray, context);
    QFETCH(QList<QByteArray>, entries);

    QStringList russian;
    QStringList english;
    for (const QByteArray &entry : entries) {
        english << QString::fromLatin1(entry);
        // A separator is not a text to look up, so "-" goes into both lists as it is.
        russian << (entry == "-" ? english.last()
                                 : QCoreApplication::translate(context.constData(), entry.constData()));
    }

    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *target = window.lineedit_search_query;
    const QPoint point(5, 5);
    if (field == Field::ArticleView) {
        const QModelIndex item = tree_item(window, QStringLiteral("Книга/Том 1/Глава 1"));
        // Making an item current does not emit clicked(), so the signal is sent by hand to open
        // the article.
        window.treeview->setCurrentIndex(item);
        Q_EMIT window.treeview->clicked(item);
        TextBrowser *view = window.list_text_browser.first();
        QVERIFY(view->toPlainText().contains(QStringLiteral("ссылка")));
        // A text view is a scroll area, and its viewport is the widget that gets the mouse's
        // events, so the menu is requested there.
        target = view->viewport();
    }
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, target->mapToGlobal(point));
    QApplication::sendEvent(target, &event);
    // The test relies on sendEvent() returning with the menu still open; the wait covers a popup
    // that becomes active a little later.
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // The texts are copied before the menu is closed, and the pointer is not used after that.
    const QStringList shown = menu_entries(menu);
    menu->close();

    QCOMPARE(shown, russian);
    // The comparison above would also pass if a translation were absent, because menu and lookup
    // would both fall back to English. This loop rules that out by naming the first such entry.
    for (qsizetype i = 0; i < english.size(); ++i) {
        QVERIFY2(english[i] == QLatin1String("-") || russian[i] != english[i], qPrintable(english[i]));
    }
}

QTEST_MAIN(TestQtTexts)
#include "test_qt_texts.moc"
