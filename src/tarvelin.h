#pragma once

// How data flows through the window: the database file is opened read-only
// and copied into the temporary full-text table; the headings of the whole
// collection are read into the article list `tuple_from_database`; the
// heading mapping `dict_tree` is built from that list and fills the content
// tree; a tree click looks a row up in the list (`index_select_tree`), and
// its page is built with the content from the full-text table and shown in
// the active tab.

#include "core/articles.h"
#include "core/site.h"

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Database;
class Favorites;
class ProgressBarPrimaryWindow;
class ProgressBarStart;
class QComboBox;
class QEventLoop;
class QPalette;
class QSettings;
class QGroupBox;
class QIcon;
class QLineEdit;
class QMenu;
class QSplitter;
class QStandardItemModel;
class QSystemTrayIcon;
class QTableWidgetItem;
class QToolButton;
class QUrl;
class Tabwidget;
class TextBrowser;
class ToolBar;
class Tree;
namespace core {
class QueryProcessor;
}

class PrimaryWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The start-up splash's clock in seconds and its blocking wait; left
    // empty, the wall clock and a real sleep.
    struct SplashTiming
    {
        std::function<double()> clock;
        std::function<void(double seconds)> pause;
    };

    // Builds the whole window on the collection in `database_name`. Throws
    // core::StartupFailure when the collection cannot be used.
    explicit PrimaryWindow(const QString &database_name, QWidget *parent = nullptr, SplashTiming splash_timing = {});
    ~PrimaryWindow() override;

    // Set to 1 when the program is to start again after the window closed.
    int restart = 0;

    // --- shell
    void initialize_tray();
    QMenu *tray_menu() const { return m_tray_menu.get(); }
    void show_message_statusbar(const QString &text);
    void exit_app();
    // The desktop session ends (a logoff, a shutdown): writes every file the
    // exit writes, but keeps the database open and the window as it is, since
    // the end may yet be cancelled. The real exit still runs its whole order.
    void save_session();
    // A request from outside to end the run: the window closes through the
    // exit order as soon as it can, once it has been shown and the update
    // check no longer waits.
    void request_close();
    void change_size_primary_window();

    // --- commands
    void initialize_toolbar();
    void initialize_menu();
    void initialize_tree_context_menu(const QPoint &position);

    ToolBar *panel_icon = nullptr;
    ToolBar *panel_search = nullptr;

    // --- appearance
    void load_geometry_window();
    void memorize_position_window();
    void load_save_font();
    // False when the file could not be written.
    bool save_font();
    void theme_light();
    void theme_dark();
    void theme_change(const QPalette &palette);
    void menu_theme_light();
    void menu_theme_dark();
    void font_change();
    void apply_font_tabs();
    // An icon by its file name, such as "broom.png", as the theme of this
    // run shows it: from the theme's own icon set when that holds the file.
    // The icons are made before the theme is applied, from the same marker.
    QIcon theme_icon(const QString &name) const;

    QSettings *set_geometry_window = nullptr;
    QString color_font = QStringLiteral("#000000");

    // --- favourites
    void initialize_widget_favorites();
    void load_favorites();
    void tooltip_favorites();
    void save_new_line_favorites();
    void open_favorites();
    void del_favorites();
    // False when the file was not written.
    bool save_favorites();
    // Saves the favourites after an action of the reader's on them, and says
    // in the status bar when that failed.
    void store_favourites();
    void favourite_comment_changed(const QTableWidgetItem *item);

    Favorites *favorites_table = nullptr;
    QGroupBox *panel_favorites = nullptr;

    // --- output
    enum class UpdateOutcome { Failed, NewerVersion, NoNewerVersion, Off };
    UpdateOutcome check_version_program();
    void save_file_html();
    void print_active_tab();
    void open_help();
    void about_app();
    void check_version_from_menu();

    // --- search
    void initialize_widget_search_query();
    void process_search_query();
    void fill_treeview();
    void search_in_database();
    // False when the collection could not be read again.
    bool restart_database();
    void clear_search_query();

    void initialize_widget_search_history();
    void load_search_history();
    void load_combobox_history_search();
    void select_combobox_history_search();
    void clean_history_search();
    // False when the file could not be written.
    bool save_history_search();

    QLineEdit *lineedit_search_query = nullptr;
    QToolButton *button_search = nullptr;
    QStringList list_history_search;
    QComboBox *combobox_history_search = nullptr;

    // --- store
    void connect_database();
    void load_database_to_tuple();
    void tuple_database_dict_tree();
    void initialize_treeview();
    std::optional<QStringList> find_index_tree(const QStringList &text_select_tree);
    // The full collection, whether it or search hits are shown.
    const core::ArticleList &full_collection() const;
    // The content of an article of the full collection, or of a search hit
    // (with its highlight markers); nullopt, said in the status bar where
    // the reason is not the article's own, when it cannot be given.
    std::optional<core::Value> article_content(const core::ArticleRow &row, bool hit);

    // The outcome of a lookup of the tree's selected item.
    struct TreeSelection
    {
        bool has_selection = false;          // false: the calling operation stops at once
        std::optional<QStringList> headings; // the article's headings when a row was found
    };
    TreeSelection get_index_tree();

    // Top-level while the window is built; gone with the window if the build fails.
    std::unique_ptr<ProgressBarStart> progressbar_run_app;
    QWidget *main_widget_primary_window = nullptr;
    ProgressBarPrimaryWindow *progressbar_primary_window = nullptr;
    QWidget *widget_align_statusbar = nullptr;
    QSplitter *splitter = nullptr;

    std::unique_ptr<Database> database;
    core::ArticleList tuple_from_database;
    int index_select_tree = 0;
    core::HeadingNode dict_tree;

    Tree *treeview = nullptr;
    QStandardItemModel *root_model_tree = nullptr;
    QGroupBox *panel_content = nullptr;

    // --- reading
    void initialize_tabwidget();
    void add_new_tab();
    void del_tab(int index);
    // False when the page of the current article cannot be built.
    bool package_article_html();
    void output_article_active_tab();
    void open_tree_active_tab();
    void click_on_tab(int index);
    void click_on_tree();
    void select_down_tree();
    void select_up_tree();
    bool check_title_tab();
    // A tab's text, tooltip and label as shown; the label as it is, whatever
    // the tab bar makes of its text.
    void set_tab_label(int index, const QString &label);
    QString tab_label(int index) const;
    void calculat_width_tabs();
    // False when the file could not be written.
    bool save_tabs();
    void load_history_tab();
    void open_random_article();

    // Links in an article page: an anchor scrolls the page, the web and mail
    // go to the desktop, an article of the collection opens in the tab.
    void click_on_link(TextBrowser *view, const QUrl &url);
    // False when no article of the collection has these headings.
    bool open_linked_article(const QStringList &headings, const QString &anchor);
    // Loads `text_article_html` into the active tab and labels it `path`.
    void show_page_active_tab(const QString &path);

    Tabwidget *tabwidget = nullptr;
    QToolButton *button_add_tab = nullptr;
    QToolButton *button_up_tree = nullptr;
    QToolButton *button_down_tree = nullptr;
    QStringList list_open_tab;
    QList<TextBrowser *> list_text_browser;
    QString text_article_html;
    // Set from the font file, or to core::FontSettings' defaults, as the build begins.
    QFont font_for_read;

Q_SIGNALS:
    void window_size_change();
    // The exit order has run; the program is to end even when the window
    // was hidden in the tray, which Qt does not count as a last window closed.
    void exit_order_finished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // --- shell
    // The build, one step after another in the order of the window's build.
    void initializing_user_interface(SplashTiming splash_timing);
    void initialize_splash(SplashTiming splash_timing);
    // Title, icon, least size and the saved geometry.
    void initialize_frame();
    void initialize_central_widget();
    // The status bar's progress bar and spacer, made before the collection
    // is read, which reports on them; the status bar takes them at its step.
    void initialize_statusbar_widgets();
    // Opens the collection and reads it; throws core::StartupFailure.
    void load_collection();
    // The splitter of the three panels, in the central widget's layout.
    void initialize_splitter_main_widget();
    void initialize_statusbar();
    void connect_signals();
    // Where the start-up splash reports each milestone of the build.
    void start_progress(const QString &text, int value);
    void keep_broken_file(const QString &path, bool move, bool &blocked);
    // Every settings file the exit writes; the names of those not written.
    QStringList write_settings_files();

    // Hold widgets built without a parent until the layout takes them over.
    std::unique_ptr<QWidget> m_align_statusbar_owner;
    std::unique_ptr<Tabwidget> m_tabwidget_owner;
    std::unique_ptr<QMenu> m_tray_menu;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_exit_done = false;
    // Paths of unusable settings files kept aside, reported once the window shows.
    QStringList m_kept_broken_files;
    // A close request that came while the window could not close yet.
    bool m_close_requested = false;
    bool m_shown_once = false;

    // --- appearance
    // The theme the font file's marker names.
    void apply_saved_theme();
    void ask_theme_change(const QString &which, const QString &marker);

    // --- favourites
    bool m_favourites_write_blocked = false;
    // Set while a row is being added: its cells are no edit of the reader's.
    bool m_adding_favourite = false;
    bool m_tooltips_running = false;

    // --- output
    // The update check's exchange with the site: the body of its answer, or
    // nullopt when no whole answer came or a close request ended the wait.
    std::optional<QByteArray> fetch_version_reply(const QUrl &url);
    void show_update_failure();
    // The box that names the site's newer version; its button opens `root`.
    void show_new_version(const QString &site_version, const QString &root);

    core::SiteSettings m_site;
    // The update check's wait while it runs: a close request ends it, and
    // the window closes once the check has returned.
    QEventLoop *m_version_wait = nullptr;

    // --- search
    // Shows `model` in the content tree, as `root_model_tree`.
    void show_tree_model(QStandardItemModel *model);

    // The match expression of the search hits in the article list; empty
    // while the list is the full collection.
    QString m_hit_expression;
    // The full collection while search hits are shown: going back to it
    // needs no read of the file.
    core::ArticleList m_full_collection;
    // The content tree's models of the full collection and of the hits; one
    // of them is `root_model_tree`, and going from one to the other needs
    // no new tree.
    QStandardItemModel *m_full_tree_model = nullptr;
    QStandardItemModel *m_hits_tree_model = nullptr;
    std::unique_ptr<core::QueryProcessor> m_query_processor;
    // Set when an unusable history file could not be kept aside: writing the
    // history then would destroy the only copy of what it held.
    bool m_history_write_blocked = false;

    // --- store
    QString m_database_name;
    // Where each table's rows begin in the full collection as last read, in
    // table order, then where the last ends: the random article draws a
    // table and then a row of it by position, whatever its headings hold.
    std::vector<size_t> m_table_starts;

    // --- reading
    void step_tree(int step);
    void discard_tabs();
};

// Answers the requests to end the run that come from outside, from the start
// of the run to its end: a termination signal closes any open box or dialog
// as its cancel button does (a start-up box, which has only OK, as OK does),
// then the window through its exit order as soon as it exists; the end of the
// desktop session saves the window's files.
class CloseRequests : public QObject
{
    Q_OBJECT

public:
    explicit CloseRequests(QObject *parent = nullptr);

    void set_window(PrimaryWindow *window);
    void terminate();
    void session_end();

private:
    void answer();

    QPointer<PrimaryWindow> m_window;
    // The box or dialog closed last: one that stays open is not asked again
    // and again.
    QPointer<QWidget> m_answered;
    bool m_pending = false;
};
