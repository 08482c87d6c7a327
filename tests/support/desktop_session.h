#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A virtual desktop for whole-program tests: an Xvfb server of the test's
// own, a session bus that carries the accessibility bridge, and the input
// a user would give, sent through the X server (XTEST). There is no
// window manager, so closing a window is asked for as one would ask.
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();
    Q_DISABLE_COPY_MOVE(DesktopSession)

    // Starts the X server and the bus; the reason in `error` on failure.
    bool start(QString *error);
    QString display() const { return m_display; }

    // The environment for the program run in `run_folder` on this desktop.
    QProcessEnvironment program_environment(const QString &run_folder) const;

    // The command line that runs `program` with no network but its own
    // loopback (a network namespace of its own): the X server and the buses
    // are reached through their socket files, the update check meets no
    // network at all.
    static QStringList offline(const QString &program, const QStringList &arguments);

    // Runs xdotool to its end and gives what it printed.
    QByteArray xdotool(const QStringList &arguments, int timeout_ms = 30000) const;
    // The id of the first visible window titled exactly `title`, or empty.
    QByteArray wait_for_window(const QString &title, int timeout_ms = 60000) const;
    // True once no visible window is titled `title`.
    bool wait_until_gone(const QString &title, int timeout_ms = 60000) const;
    // Starts `watcher` on the X window `id` and returns once it listens:
    // the process ends when the window is unmapped or destroyed.
    bool watch(QProcess &watcher, const QByteArray &id) const;

    // The screen rectangle of the shown accessible object of the program
    // with this role and name ("push button", "Поиск"), once it exists.
    std::optional<QRect> find(const QString &role, const QString &name, int timeout_ms = 60000) const;
    // Every object the program with this process id shows, as (role, name)
    // pairs in the order of a depth-first walk; empty while unknown.
    QList<std::pair<QString, QString>> shown_objects(qint64 pid) const;

    // An accessible object of a window, as the bridge describes it.
    struct Part
    {
        QString role;
        QString name;
        QString text; // what a text field holds
        QRect rect;   // also for a row scrolled out of its list's view
        bool showing = false;
        QStringList states; // of "selected", "focused", "default"
        int parent = -1;    // the index of its parent in the window's parts
    };
    // The program's shown top-level window with this role ("dialog") and
    // everything below it, depth first, the window itself first, once one
    // shows; empty on a time-out. A window found by its role, not its
    // title, is found whatever the language of its texts.
    QList<Part> window_parts(const QString &role, int timeout_ms = 60000) const;
    // True once the program shows no top-level window with this role.
    bool wait_until_no_window(const QString &role, int timeout_ms = 60000) const;

    // Opens an article from the content tree as a reader does: each branch
    // is clicked and opened with the right arrow, then the title is clicked;
    // true once a tab bears the article's path.
    bool open_in_tree(const QString &name, const QString &tom, const QString &title) const;
    // Finds the object and clicks its middle; false if it never showed.
    bool click(const QString &role, const QString &name, int button = 1, int repeat = 1) const;
    void click_at(const QPoint &point, int button = 1, int repeat = 1) const;
    // Key names as xdotool knows them, blank-separated: "ctrl+a BackSpace".
    // The keys go to the window that has the input focus when they come.
    void key(const QString &keys) const;
    // Waits until the window titled `title` shows and has the input focus,
    // then presses the keys: a key pressed the moment a window maps, before
    // the program has given it the focus, reaches no window at all.
    bool key_in_window(const QString &title, const QString &keys, int timeout_ms = 60000) const;
    // Any text, Cyrillic included, as the key presses that give it; false
    // if a character has no key on the desktop's keyboard map.
    bool type(const QString &text) const;
    // The WM_DELETE_WINDOW request a window manager sends on a close click.
    bool close_window(const QString &title) const;

private:
    QByteArray helper(const QStringList &arguments, int timeout_ms, int *status) const;

    QProcess m_xvfb;
    QProcess m_bus;
    QTemporaryDir m_runtime;
    QString m_display;
    QString m_bus_address;
};

// Text views and names that change, read through the bridge by the helper
// desktop_text.py beside desktop.py.
class DesktopText
{
public:
    explicit DesktopText(const DesktopSession &desktop)
        : m_desktop(desktop)
    {
    }
    Q_DISABLE_COPY_MOVE(DesktopText)

    // A text object as the bridge tells it: the screen rectangle its text
    // shows in, its whole text, and where each asked-for piece of it lies
    // on screen (nothing for a piece it does not hold).
    struct Shown
    {
        QRect area;
        QString text;
        QList<std::optional<QRect>> pieces;
        // True when the piece at `index` lies whole inside the area.
        bool shows(qsizetype index) const { return pieces.value(index) && area.contains(*pieces.value(index)); }
    };
    // The shown object of the program with this role and name ("label",
    // "Текст статьи") once it exists and has a text.
    std::optional<Shown> text(const QString &role, const QString &name, const QStringList &pieces,
                              int timeout_ms = 60000) const;
    // Turns the mouse wheel over that object's text, a notch at a time, until
    // `piece` shows whole, and gives its screen rectangle then.
    std::optional<QRect> reveal(const QString &role, const QString &name, const QString &piece,
                                int timeout_ms = 120000) const;
    // Starts `watcher` and returns once it watches the program's shown
    // objects with this role: the process then ends with status 0 as soon
    // as one of them bears `name`, however briefly (a status bar's message).
    bool watch_name(QProcess &watcher, const QString &role, const QString &name, int timeout_ms = 60000) const;
    // True once the watcher started by watch_name has seen its name.
    static bool seen(QProcess &watcher, int timeout_ms = 70000);

private:
    QProcessEnvironment environment() const;
    QByteArray run(const QStringList &arguments, int timeout_ms, int *status) const;

    const DesktopSession &m_desktop;
};
