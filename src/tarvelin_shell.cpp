// The window's shell: the build order with the steps that belong to no one
// subsystem (the splash, the frame, the central widget, the reading of the
// collection, the splitter, the status bar, the signal connections, the
// saved theme), the tray, the requests to close, the exit order and the
// session end, and the settings-file handling that serves every subsystem
// (the site file, the writes of every settings file, the unusable files
// kept aside).

#include "core/appearance.h"
#include "core/paths.h"
#include "core/reading.h"
#include "core/search.h"
#include "core/settings_json.h"
#include "core/startup.h"
#include "packages/class_database.h"
#include "packages/class_progressbar.h"
#include "packages/class_progressbar_run_app.h"
#include "packages/class_tabwidget.h"
#include "packages/class_toolbar.h"
#include "packages/class_treeview.h"
#include "packages/class_v_separator_statusbar.h"
#include "packages/picture_files.h"
#include "platform.h"
#include "tarvelin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace {

// The wait cursor while the window is built: whatever ends the build, the
// cursor goes with it.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(WaitCursor)
};

} // namespace

PrimaryWindow::PrimaryWindow(const QString &database_name, QWidget *parent, SplashTiming splash_timing)
    : QMainWindow(parent)
    , m_database_name(database_name)
{
    const core::SettingsRead site = core::read_settings_file(core::site_file);
    m_site = core::site_settings_from_json(site.value);
    initializing_user_interface(std::move(splash_timing));
}

PrimaryWindow::~PrimaryWindow() = default;

void PrimaryWindow::initializing_user_interface(SplashTiming splash_timing)
{
    const WaitCursor wait_cursor;
    initialize_splash(std::move(splash_timing));
    start_progress(QStringLiteral("Инициализация приложения..."), 5);
    initialize_frame();
    initialize_central_widget();
    initialize_statusbar_widgets();
    load_save_font();
    initialize_widget_search_history();
    initialize_widget_search_query();
    start_progress(QStringLiteral("Начало загрузки..."), 10);
    load_collection();
    tuple_database_dict_tree();
    start_progress(QStringLiteral("Создание содержания..."), 70);
    initialize_treeview();
    start_progress(QStringLiteral("Создание вкладок..."), 75);
    initialize_toolbar();
    initialize_tabwidget();
    load_history_tab();
    initialize_widget_favorites();
    start_progress(QStringLiteral("Создание меню..."), 85);
    initialize_splitter_main_widget();
    connect_signals();
    initialize_menu();
    start_progress(QStringLiteral("Завершение загрузки программы..."), 95);
    initialize_statusbar();
    change_size_primary_window();
    start_progress(QStringLiteral("Начинаем!"), 99);
    start_progress(QString(), 100);
    apply_saved_theme();
}

void PrimaryWindow::initialize_splash(SplashTiming splash_timing)
{
    progressbar_run_app =
        std::make_unique<ProgressBarStart>(std::move(splash_timing.clock), std::move(splash_timing.pause));
    start_progress(QString(), 0);
}

void PrimaryWindow::start_progress(const QString &text, int value)
{
    if (progressbar_run_app) {
        progressbar_run_app->setTextValue(text, value);
    }
}

void PrimaryWindow::initialize_frame()
{
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("Тарвелин"));
    setWindowIcon(icon_from_file(core::logo_icon_file));
    setMinimumSize(1024, 600);
    load_geometry_window();
}

void PrimaryWindow::initialize_central_widget()
{
    main_widget_primary_window = new QWidget(this);
    setCentralWidget(main_widget_primary_window);
}

void PrimaryWindow::initialize_statusbar_widgets()
{
    progressbar_primary_window = new ProgressBarPrimaryWindow(this);
    m_align_statusbar_owner = std::make_unique<QWidget>();
    widget_align_statusbar = m_align_statusbar_owner.get();
    widget_align_statusbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void PrimaryWindow::load_collection()
{
    try {
        connect_database();
        load_database_to_tuple();
    } catch (const core::DatabaseError &error) {
        throw core::StartupFailure(
            core::startup_failure_text(m_database_name, core::database_not_openable(), error.message()));
    }
}

void PrimaryWindow::initialize_splitter_main_widget()
{
    splitter = new QSplitter(main_widget_primary_window);
    splitter->setHandleWidth(9);
    splitter->addWidget(panel_content);
    splitter->addWidget(m_tabwidget_owner.release());
    splitter->addWidget(panel_favorites);
    splitter->setSizes({200, 600, 200});
    splitter->handle(1)->setToolTip(QStringLiteral("<Закрыть|Открыть>"));
    splitter->handle(2)->setToolTip(QStringLiteral("<Открыть|Закрыть>"));
    auto *layout = new QHBoxLayout(main_widget_primary_window);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(splitter);
}

// Made once every widget exists and the saved tabs are restored: the restore runs no handlers.
void PrimaryWindow::connect_signals()
{
    connect(this, &PrimaryWindow::window_size_change, this, &PrimaryWindow::change_size_primary_window);
    connect(treeview, &QAbstractItemView::clicked, this, &PrimaryWindow::click_on_tree);
    connect(treeview, &Tree::keyboardActivated, this, &PrimaryWindow::click_on_tree);
    connect(treeview, &QWidget::customContextMenuRequested, this, &PrimaryWindow::initialize_tree_context_menu);
    connect(button_add_tab, &QToolButton::clicked, this, &PrimaryWindow::add_new_tab);
    connect(button_up_tree, &QToolButton::clicked, this, &PrimaryWindow::select_up_tree);
    connect(button_down_tree, &QToolButton::clicked, this, &PrimaryWindow::select_down_tree);
    connect(tabwidget, &QTabWidget::tabCloseRequested, this, &PrimaryWindow::del_tab);
    connect(tabwidget, &QTabWidget::currentChanged, this, &PrimaryWindow::click_on_tab);
    connect(tabwidget, &QTabWidget::tabBarClicked, this, &PrimaryWindow::click_on_tab);
    connect(splitter, &QSplitter::splitterMoved, this, &PrimaryWindow::calculat_width_tabs);
    connect(lineedit_search_query, &QLineEdit::returnPressed, this, &PrimaryWindow::process_search_query);
    connect(lineedit_search_query, &QLineEdit::editingFinished, this, &PrimaryWindow::clear_search_query);
    connect(button_search, &QToolButton::clicked, this, &PrimaryWindow::process_search_query);
    connect(combobox_history_search, &QComboBox::activated, this, &PrimaryWindow::select_combobox_history_search);
}

void PrimaryWindow::initialize_statusbar()
{
    QStatusBar *bar = statusBar();
    bar->addPermanentWidget(new VSeparatorStatusBar);
    bar->addPermanentWidget(progressbar_primary_window);
    bar->addPermanentWidget(new VSeparatorStatusBar);
    bar->addPermanentWidget(m_align_statusbar_owner.release());
    bar->addPermanentWidget(new VSeparatorStatusBar);
}

void PrimaryWindow::show_message_statusbar(const QString &text)
{
    statusBar()->showMessage(text, 5000);
}

void PrimaryWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The tabs restored during the build got their width before the tab bar
    // had one of its own; once the first show has laid the window out, the
    // common width is computed again from the real sizes.
    if (!m_shown_once) {
        m_shown_once = true;
        QMetaObject::invokeMethod(this, &PrimaryWindow::calculat_width_tabs, Qt::QueuedConnection);
        // A close asked for during the start-up; queued, so that it runs in
        // the event loop that the show starts.
        if (m_close_requested) {
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
    // Said only now: the build itself writes to the status bar until its end.
    if (!m_kept_broken_files.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Поврежденный файл настроек сохранен как ") +
                                     m_kept_broken_files.join(QStringLiteral(", ")),
                                 10000);
        m_kept_broken_files.clear();
    }
}

void PrimaryWindow::resizeEvent(QResizeEvent *event)
{
    Q_EMIT window_size_change();
    QMainWindow::resizeEvent(event);
}

void PrimaryWindow::change_size_primary_window()
{
    widget_align_statusbar->setFixedWidth(core::status_align_width(width()));
    calculat_width_tabs();
}

void PrimaryWindow::initialize_tray()
{
    m_tray = new QSystemTrayIcon(icon_from_file(core::logo_icon_file), this);
    m_tray->setToolTip(QStringLiteral("Тарвелин"));

    m_tray_menu = std::make_unique<QMenu>();
    connect(m_tray_menu->addAction(QStringLiteral("Свернуть в трей")), &QAction::triggered, this, &QWidget::hide);
    connect(m_tray_menu->addAction(QStringLiteral("Развернуть из трея")), &QAction::triggered, this, &QWidget::show);
    m_tray_menu->addSeparator();
    connect(m_tray_menu->addAction(QStringLiteral("Выход из приложения")), &QAction::triggered, this, &QWidget::close);
    m_tray->setContextMenu(m_tray_menu.get());

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->setVisible(true);
    }
    if (QSystemTrayIcon::supportsMessages()) {
        m_tray->showMessage(QStringLiteral("Тарвелин"), QStringLiteral("Добро пожаловать.\nМожно начинать работу."),
                            icon_from_file(core::logo_icon_file));
    }
}

void PrimaryWindow::closeEvent(QCloseEvent *event)
{
    if (m_version_wait) {
        // Not dropped: the wait ends now, and the window closes once the
        // check has returned.
        m_close_requested = true;
        m_version_wait->quit();
        event->ignore();
        return;
    }
    exit_app();
    event->accept();
}

void PrimaryWindow::request_close()
{
    // Before the first show the start-up has not finished (the update check,
    // the tray, the event loop): the close waits for the show.
    if (!m_shown_once && !m_version_wait) {
        m_close_requested = true;
        return;
    }
    close();
}

void PrimaryWindow::exit_app()
{
    if (m_exit_done) {
        return;
    }
    m_exit_done = true;

    // Every step runs whatever happened in the steps before it; the files
    // that could not be written are reported together at the end.
    if (database) {
        try {
            database->closeDatabase();
        } catch (const core::DatabaseError &) {
            // The connection is closed all the same, and the temporary table
            // goes with it.
        }
    }
    const QStringList failed = write_settings_files();

    if (!failed.isEmpty()) {
        QMessageBox::warning(nullptr, core::error_box_title, core::save_failure_text(failed));
    }
    Q_EMIT exit_order_finished();
}

QStringList PrimaryWindow::write_settings_files()
{
    QStringList failed;
    if (!save_tabs()) {
        failed << core::tab_history_file;
    }
    if (!save_history_search()) {
        failed << core::search_history_file;
    }
    if (!save_favorites()) {
        failed << core::favourites_file;
    }
    if (!save_font()) {
        failed << core::font_file;
    }
    memorize_position_window();
    return failed;
}

void PrimaryWindow::save_session()
{
    if (m_exit_done) {
        return;
    }
    // No box: the session manager waits for this answer, and the exit
    // reports what is still not written.
    write_settings_files();
}

void PrimaryWindow::keep_broken_file(const QString &path, bool move, bool &blocked)
{
    if (const std::optional<QString> kept = core::preserve_broken_file(path, move)) {
        m_kept_broken_files << *kept;
    } else {
        blocked = true;
    }
}

CloseRequests::CloseRequests(QObject *parent)
    : QObject(parent)
{
    platform::handle_termination(
        this, [this] { terminate(); }, [this] { session_end(); });
}

void CloseRequests::set_window(PrimaryWindow *window)
{
    m_window = window;
    answer();
}

void CloseRequests::terminate()
{
    m_pending = true;
    answer();
}

void CloseRequests::session_end()
{
    if (m_window) {
        m_window->save_session();
    }
}

void CloseRequests::answer()
{
    if (!m_pending) {
        return;
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == m_answered) {
            return;
        }
        m_answered = modal;
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        // The box below it, if any, and then the window, once this one's
        // own event loop has let go.
        QMetaObject::invokeMethod(this, &CloseRequests::answer, Qt::QueuedConnection);
        return;
    }
    if (m_window) {
        m_pending = false;
        m_window->request_close();
    }
}
