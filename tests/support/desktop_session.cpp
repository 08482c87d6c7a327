/*
 * Runs programs on a private X display and session bus and drives them from outside, through child
 * processes. start() must succeed first: it stores the display name and bus address that later
 * calls hand to those processes. Window searches, clicks and named keys go through xdotool;
 * accessible objects, typed text and close requests go through a Python script, whose exit status
 * and printed rectangles or JSON become Qt values. DesktopText works the same way with a second
 * script, on the display and bus of the session it refers to. Watchers are helpers that keep
 * running in a QProcess the caller owns.
 */
#include "desktop_session.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

// Waits for one line from a process that announces something on stdout.
QByteArray first_line(QProcess &process, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    // Output may arrive in pieces, so the loop asks for a whole line. Short waits of 200 ms let it
    // notice the time limit or the end of the process.
    while (!process.canReadLine() && timer.elapsed() < timeout_ms && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
    }
    // Empty when nothing came. What a process printed before it ended is still read here.
    return process.readLine().trimmed();
}

// Asks the process to end and kills it after five seconds. Does nothing if it never started or has
// already ended.
void stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

} // namespace

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession()
{
    // The bus goes before the display it was given. Both end before the members are destroyed, so
    // the runtime folder is removed only after the bus daemon has stopped.
    stop(m_bus);
    stop(m_xvfb);
}

// The steps build on each other: the bus is given the display, and the keymap helper is given
// both. After a failed step the processes already started run on until the destructor stops them.
bool DesktopSession::start(QString *error)
{
    // Xvfb picks a free display and names it on the given descriptor. It
    // keeps its state when the last program goes, as a desktop does: the
    // keyboard map below holds for every program this desktop runs.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset")});
    if (!m_xvfb.waitForStarted(10000)) {
        *error = QStringLiteral("Xvfb could not start");
        return false;
    }
    // Xvfb writes the number once it can take connections, so this line also tells that the server
    // is ready.
    const QByteArray number = first_line(m_xvfb, 20000);
    if (number.isEmpty()) {
        *error = QStringLiteral("Xvfb named no display");
        return false;
    }
    // A printed 99 becomes the display name ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(number);

    // The accessibility bridge finds its own bus through the session bus.
    // Its launcher keeps the bus socket in the runtime folder, which must be
    // this desktop's own so that desktops side by side do not share a bus.
    if (!m_runtime.isValid()) {
        *error = QStringLiteral("no runtime folder for the bus");
        return false;
    }
    QProcessEnvironment bus_environment = QProcessEnvironment::systemEnvironment();
    bus_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    bus_environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_bus.setProcessEnvironment(bus_environment);
    // --nofork keeps the daemon a direct child, which stop() can end; --print-address=1 sends the
    // address to stdout, where first_line() reads it.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon could not start");
        return false;
    }
    m_bus_address = QString::fromLatin1(first_line(m_bus, 20000));
    if (m_bus_address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    // Keys for the Russian letters, before any program reads the map.
    int status = 0;
    helper({QStringLiteral("keymap")}, 20000, &status);
    // A helper that timed out or crashed gives -1 and so fails here too, like one that reports an
    // error itself.
    if (status != 0) {
        *error = QStringLiteral("the keyboard map could not be extended");
        return false;
    }
    return true;
}

QProcessEnvironment DesktopSession::program_environment(const QString &run_folder) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform chosen for the test process, such as offscreen, would keep the program off the X
    // display.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Not the desktop's theme, style, scaling or input method: the test
    // finds the program's parts where this bare desktop puts them.
    for (const QString &variable : QStringLiteral(TARVELIN_DESKTOP_VARIABLES).split(QLatin1Char(','))) {
        environment.remove(variable);
    }
    // Inserted after the removals, so these values hold whatever the list of variables names.
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus_address);
    // Qt then turns its accessibility bridge on without waiting for an assistive tool to ask for
    // it; the helper finds objects through that bridge.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TARVELIN_SPLASH_PAUSES"), QStringLiteral("0"));
    // The platform settings store (window geometry) stays inside the run folder.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), run_folder + QStringLiteral("/.config"));
    return environment;
}

QStringList DesktopSession::offline(const QString &program, const QStringList &arguments)
{
    // The "--" ends unshare's own options, so those in `arguments` reach the program untouched.
    return QStringList{QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("--"), program} + arguments;
}

// Gives the printed text without surrounding blanks. A time-out gives the same empty result as a
// command that prints nothing.
QByteArray DesktopSession::xdotool(const QStringList &arguments, int timeout_ms) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput().trimmed();
}

QByteArray DesktopSession::wait_for_window(const QString &title, int timeout_ms) const
{
    // Polled rather than xdotool's own --sync: a search that meets a window
    // being destroyed ends with an X error and no answer.
    QElapsedTimer timer;
    timer.start();
    // Searches at least once, even with a time limit of zero.
    do {
        // The anchors tie the pattern to the whole title: without them "Open" would also match
        // "Open file".
        const QByteArray found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
        if (!found.isEmpty()) {
            // xdotool prints one id to a line when several windows match.
            return found.split('\n').first();
        }
        QThread::msleep(50);
    } while (timer.elapsed() < timeout_ms);
    return {};
}

bool DesktopSession::wait_until_gone(const QString &title, int timeout_ms) const
{
    QElapsedTimer timer;
    timer.start();
    // With a time limit of zero no search is made and the answer is false, unlike in
    // wait_for_window().
    while (timer.elapsed() < timeout_ms) {
        if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QLatin1Char('^') + title + QLatin1Char('$')})
                .isEmpty()) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// The caller keeps `watcher` alive and waits for its end. Start it before the action that closes
// the window, so that the closing can't be missed.
bool DesktopSession::watch(QProcess &watcher, const QByteArray &id) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    watcher.setProcessEnvironment(environment);
    // The script's errors go to the test's own error output, which leaves stdout to the one line
    // awaited below.
    watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(TARVELIN_DESKTOP_HELPER), QStringLiteral("watch"), QString::fromLatin1(id)});
    // False if the script ends, stays silent or prints another line first.
    return watcher.waitForStarted(30000) && first_line(watcher, 60000) == "watching";
}

// Runs the script to its end and gives its trimmed output. `status` must not be null: it gets the
// exit code, or -1 after a time-out or a crash, and callers check it before they trust the output.
QByteArray DesktopSession::helper(const QStringList &arguments, int timeout_ms, int *status) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus_address);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which has the accessibility and X bindings.
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(TARVELIN_DESKTOP_HELPER)} + arguments);
    // The script is often given the same limit to keep by itself. The ten seconds on top cover its
    // start and let it report its own time-out instead of being killed.
    if (!process.waitForFinished(timeout_ms + 10000)) {
        process.kill();
        process.waitForFinished();
        *status = -1;
        return {};
    }
    *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput().trimmed();
}

std::optional<QRect> DesktopSession::find(const QString &role, const QString &name, int timeout_ms) const
{
    int status = 0;
    // The script does the waiting and takes its limit in seconds: 1500 ms is passed as "1.5".
    const QByteArray found =
        helper({QStringLiteral("find"), QStringLiteral("Tarvelin"), role, name, QString::number(timeout_ms / 1000.0)},
               timeout_ms, &status);
    // The answer is left, top, width and height: "10 20 200 40" becomes a rectangle 200 wide and
    // 40 high at (10, 20). Any other count of parts is taken as not found.
    const QList<QByteArray> parts = found.split(' ');
    if (status != 0 || parts.size() != 4) {
        return std::nullopt;
    }
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

QList<std::pair<QString, QString>> DesktopSession::shown_objects(qint64 pid) const
{
    int status = 0;
    const QByteArray listing = helper({QStringLiteral("list"), QString::number(pid)}, 20000, &status);
    QList<std::pair<QString, QString>> objects;
    // An empty list stands for a failed helper as well as for output that is no JSON array.
    if (status != 0) {
        return objects;
    }
    for (const QJsonValue &pair : QJsonDocument::fromJson(listing).array()) {
        objects.append({pair[0].toString(), pair[1].toString()});
    }
    return objects;
}

QList<DesktopSession::Part> DesktopSession::window_parts(const QString &role, int timeout_ms) const
{
    int status = 0;
    const QByteArray listing =
        helper({QStringLiteral("window"), QStringLiteral("Tarvelin"), role, QString::number(timeout_ms / 1000.0)},
               timeout_ms, &status);
    QList<Part> parts;
    if (status != 0) {
        return parts;
    }
    // Parents are given as indexes into this same list, so each entry is appended in its order;
    // skipping one would shift the indexes after it.
    for (const QJsonValue &value : QJsonDocument::fromJson(listing).array()) {
        const QJsonObject object = value.toObject();
        const QJsonArray rect = object[QLatin1String("rect")].toArray();
        QStringList states;
        for (const QJsonValue &state : object[QLatin1String("states")].toArray()) {
            states << state.toString();
        }
        parts.append({object[QLatin1String("role")].toString(), object[QLatin1String("name")].toString(),
                      object[QLatin1String("text")].toString(),
                      QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()),
                      object[QLatin1String("showing")].toBool(), states, object[QLatin1String("parent")].toInt()});
    }
    return parts;
}

bool DesktopSession::wait_until_no_window(const QString &role, int timeout_ms) const
{
    int status = 0;
    helper({QStringLiteral("gone"), QStringLiteral("Tarvelin"), role, QString::number(timeout_ms / 1000.0)}, timeout_ms,
           &status);
    // Just a zero status counts as gone: a time-out or a crashed helper gives false.
    return status == 0;
}

bool DesktopSession::open_in_tree(const QString &name, const QString &tom, const QString &title) const
{
    // No pause is needed after a branch is opened, since the next click() first waits in find()
    // until its cell shows.
    for (const QString &branch : {name, tom}) {
        if (!click(QStringLiteral("table cell"), branch)) {
            return false;
        }
        key(QStringLiteral("Right"));
    }
    // The tab's name joins the headings with slashes: "A", "1" and "B" give "A/1/B". Waiting for
    // it means the article has its tab when this returns.
    return click(QStringLiteral("table cell"), title) &&
           find(QStringLiteral("page tab"), name + QLatin1Char('/') + tom + QLatin1Char('/') + title).has_value();
}

bool DesktopSession::click(const QString &role, const QString &name, int button, int repeat) const
{
    // find() waits with its default limit of a minute, so a missing object costs that long before
    // the false.
    const std::optional<QRect> rect = find(role, name);
    if (!rect) {
        return false;
    }
    // The middle of a 200 by 40 rectangle at (10, 20) is (109, 39), as QRect counts its last pixel
    // inside.
    click_at(rect->center(), button, repeat);
    return true;
}

// The X server hands the input on in the order it came, and the program
// reads it in that order: nothing to wait for after sending it.
void DesktopSession::click_at(const QPoint &point, int button, int repeat) const
{
    // One xdotool command does both, so the pointer is in place before the button goes down. A
    // `repeat` of 2 gives two clicks 80 ms apart, close enough for a double click.
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
             QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat), QStringLiteral("--delay"),
             QStringLiteral("80"), QString::number(button)});
}

void DesktopSession::key(const QString &keys) const
{
    // "ctrl+a BackSpace" becomes two arguments, pressed one after the other.
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
            keys.split(QLatin1Char(' ')));
}

bool DesktopSession::key_in_window(const QString &title, const QString &keys, int timeout_ms) const
{
    QElapsedTimer timer;
    timer.start();
    // The timer is already running, so both waits share one limit: a window that shows after 50 of
    // 60 seconds leaves about ten for the focus.
    const QByteArray window = wait_for_window(title, timeout_ms);
    if (window.isEmpty()) {
        return false;
    }
    // Both sides are ids as xdotool prints them, so comparing the bytes is enough.
    while (xdotool({QStringLiteral("getwindowfocus")}) != window) {
        if (timer.elapsed() > timeout_ms) {
            return false;
        }
        QThread::msleep(50);
    }
    key(keys);
    return true;
}

bool DesktopSession::type(const QString &text) const
{
    int status = 0;
    // The script sends the presses because it works with the keyboard map that start() extended
    // through it.
    helper({QStringLiteral("type"), text}, 30000, &status);
    return status == 0;
}

bool DesktopSession::close_window(const QString &title) const
{
    int status = 0;
    helper({QStringLiteral("close"), title}, 10000, &status);
    return status == 0;
}

// Text views and names that change.

#include <QDir>
#include <QFileInfo>

QProcessEnvironment DesktopText::environment() const
{
    // The program's environment on this desktop holds the display and the
    // session bus the helper must reach.
    const QProcessEnvironment desktop = m_desktop.program_environment(QString());
    // Starts afresh from the test's environment and takes over two values, so settings meant for
    // the program, such as its config folder, don't reach the helper. The empty run folder above
    // thus has no effect.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("DISPLAY"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS")}) {
        environment.insert(name, desktop.value(name));
    }
    return environment;
}

namespace {

QString text_helper()
{
    return QFileInfo(QStringLiteral(TARVELIN_DESKTOP_HELPER)).dir().filePath(QStringLiteral("desktop_text.py"));
}

} // namespace

// Keeps the same contract as DesktopSession::helper(): exit code or -1 in `status`, ten seconds
// beyond the limit, errors passed through to the test's output.
QByteArray DesktopText::run(const QStringList &arguments, int timeout_ms, int *status) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{text_helper()} + arguments);
    if (!process.waitForFinished(timeout_ms + 10000)) {
        process.kill();
        process.waitForFinished();
        *status = -1;
        return {};
    }
    *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput().trimmed();
}

std::optional<DesktopText::Shown> DesktopText::text(const QString &role, const QString &name, const QStringList &pieces,
                                                    int timeout_ms) const
{
    int status = 0;
    // The pieces come last on the command line because their number varies.
    const QByteArray answer = run(QStringList{QStringLiteral("text"), QStringLiteral("Tarvelin"), role, name,
                                              QString::number(timeout_ms / 1000.0)} +
                                      pieces,
                                  timeout_ms, &status);
    if (status != 0) {
        return std::nullopt;
    }
    // Anything but an array of four gives no rectangle, which is how a piece missing from the text
    // comes through.
    const auto rect = [](const QJsonValue &value) -> std::optional<QRect> {
        const QJsonArray r = value.toArray();
        if (r.size() != 4) {
            return std::nullopt;
        }
        return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
    };
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    Shown shown;
    // Without an area the rectangle is null and contains nothing, so shows() is false for every
    // piece.
    shown.area = rect(object[QLatin1String("area")]).value_or(QRect());
    shown.text = object[QLatin1String("text")].toString();
    for (const QJsonValue &piece : object[QLatin1String("pieces")].toArray()) {
        // Missing pieces are appended too, which keeps each index equal to that of the piece asked
        // for.
        shown.pieces.append(rect(piece));
    }
    return shown;
}

std::optional<QRect> DesktopText::reveal(const QString &role, const QString &name, const QString &piece,
                                         int timeout_ms) const
{
    int status = 0;
    // The script does the scrolling and answers once, with the final rectangle in the form find()
    // reads.
    const QByteArray found = run(
        {QStringLiteral("reveal"), QStringLiteral("Tarvelin"), role, name, piece, QString::number(timeout_ms / 1000.0)},
        timeout_ms, &status);
    const QList<QByteArray> parts = found.split(' ');
    if (status != 0 || parts.size() != 4) {
        return std::nullopt;
    }
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

// Call it before the action that brings the name up, then seen() on the same process. The
// "watching" line is the sign that the action may begin.
bool DesktopText::watch_name(QProcess &watcher, const QString &role, const QString &name, int timeout_ms) const
{
    watcher.setProcessEnvironment(environment());
    watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.start(QStringLiteral("/usr/bin/python3"),
                  {text_helper(), QStringLiteral("name"), QStringLiteral("Tarvelin"), role, name,
                   QString::number(timeout_ms / 1000.0)});
    return watcher.waitForStarted(30000) && first_line(watcher, timeout_ms) == "watching";
}

bool DesktopText::seen(QProcess &watcher, int timeout_ms)
{
    // A crash or a nonzero exit counts as not seen. The default wait of 70 seconds outlasts the 60
    // that watch_name() gives the script, so the script can end by itself first.
    return watcher.waitForFinished(timeout_ms) && watcher.exitStatus() == QProcess::NormalExit &&
           watcher.exitCode() == 0;
}
