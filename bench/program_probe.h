#pragma once

// What the whole-program runs (tarvelin_load_run, tarvelin_session_run) need
// to watch the real executable from outside: its memory and CPU time from
// /proc, the accessibility helper bench/load_desktop.py, and the start of
// each table of the collection as the content tree shows it.

#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bench {

// A step that did not do what a reader expects; ends the run.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// ---------------------------------------------------------------- collection

// The start of one table as the content tree shows it: its top heading, its
// first volume and that volume's first titles (distinct, in order of first
// appearance, as the tree merges equal titles).
struct TableStart
{
    QString name;
    QString tom;
    QStringList titles;
};

struct Collection
{
    qint64 articles = 0;
    qint64 content_bytes = 0;
    std::vector<TableStart> tables;

    double content_mb() const { return double(content_bytes) / 1e6; }
};

// The collection's tables by name, in the order the program reads them.
QStringList table_names(const QString &path);

// `titles_wanted` titles at most from each table.
Collection read_collection(const QString &path, int titles_wanted);

// ------------------------------------------------------------------- process

// A value in kB from /proc/PID/status ("VmRSS", "VmHWM"), -1 once the
// process is gone.
qint64 status_kb(qint64 pid, const char *key);

// User plus system CPU time of the whole process, in clock ticks.
qint64 cpu_ticks(qint64 pid);

// Nanoseconds the process's main thread has run on a CPU, -1 once it is
// gone: finer than the clock ticks, and blind to worker threads, which is
// what a check for an idle window wants.
qint64 main_thread_ns(qint64 pid);

// Reads the peak resident set (VmHWM) of a process every 20 ms, so that the
// last value before the process ends is kept.
class PeakWatcher
{
public:
    explicit PeakWatcher(qint64 pid);
    ~PeakWatcher();
    PeakWatcher(const PeakWatcher &) = delete;
    PeakWatcher &operator=(const PeakWatcher &) = delete;

    qint64 peak_kb() const { return m_peak_kb; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peak_kb{0};
    std::thread m_thread;
};

// -------------------------------------------------------------- accessibility

struct Found
{
    QString name;
    QRect rect;
};

// The long-lived accessibility helper bench/load_desktop.py.
class Accessibility
{
public:
    explicit Accessibility(const QProcessEnvironment &environment);
    ~Accessibility();
    Accessibility(const Accessibility &) = delete;
    Accessibility &operator=(const Accessibility &) = delete;

    QJsonObject ask(const QJsonObject &request);

    // role and name as the accessibility bridge reports them; `prefix`
    // matches names that begin with `name`, `description` looks at the
    // description (the tool tip) instead of the name, `in_tree` at the first
    // `limit` rows of the content tree only.
    std::optional<Found> find(const QString &role, const QString &name, bool prefix = false, bool description = false,
                              bool in_tree = false, int limit = 200);

    // The text of the status bar's progress bar.
    std::optional<QString> progress();

    struct Tabs
    {
        QString current;
        QStringList labels;
    };
    std::optional<Tabs> tabs();
    // The label of the current tab alone: a single call once the tab bar
    // is known.
    std::optional<QString> current_tab();

    // A left click at this point of the screen through the X server;
    // returns once the server has it.
    void click(const QPoint &point);

private:
    QProcess m_helper;
};

} // namespace bench
