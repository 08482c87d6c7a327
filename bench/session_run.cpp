// One session of the real program, timed from outside, for bench/run_bench.sh.
// Starts the executable of a prepared run folder on a virtual desktop of its
// own and reads nothing but what any build of the program shows: the status
// bar's progress bar, the tab bar and the content tree through the
// accessibility bridge, the process's memory and CPU time from /proc. So the
// same driver times today's program and a baseline build that has none of
// the benchmark code.
//
//   tarvelin_session_run RUN_FOLDER --session start|use [--cpus LIST] [--tabs N]
//                        [--rare WORD] [--common WORD] [--pages N]
//
// "start": the start to the ready window, then SIGTERM to the end of the
// process. With --tabs N the run folder first gets a tab history of N
// articles spread over the collection, and the restored tabs are checked.
// "use": the start, a search for --rare (straight after the start, so that
// the full article list goes), a search for --common (every article a hit,
// the tree rebuilt from them), --pages pages of hits opened from the content
// tree, the random article, and SIGTERM.
// With --cpus the program runs under "taskset -c LIST".
//
// Prints one "key value" line per figure (seconds, MB = 10^6 bytes); any
// step that fails ends the run with status 1 and a message on stderr.
//
// A step is timed from the input that starts it (the start of the process,
// the click, the signal) until the window shows its outcome: the accessibility
// bridge answers only from the program's event loop, so a poll that sees the
// outcome also sees the window idle again. The clicks go through the X
// server's XTEST extension from the accessibility helper, which takes well
// under a millisecond; for the short page step, a click that does nothing
// (on the progress bar) is timed the same way beside it.

#include "core/articles.h"
#include "core/paths.h"
#include "core/reading.h"
#include "core/search.h"
#include "core/settings_json.h"
#include "core/sqlite.h"
#include "program_probe.h"
#include "support/desktop_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using bench::Accessibility;
using bench::Failure;
using bench::Found;
using bench::TableStart;

const QString window_title = QStringLiteral("Тарвелин");

struct Options
{
    QString run_folder;
    QString session;
    QString cpus;
    int tabs = 0;
    QString rare;
    QString common = QStringLiteral("пакет");
    int pages = 15;
};

Options parse_options(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        auto next = [&]() -> QString {
            if (i + 1 >= arguments.size()) {
                throw Failure(argument + QStringLiteral(" needs a value"));
            }
            return arguments[++i];
        };
        if (argument == QLatin1String("--session")) {
            options.session = next();
        } else if (argument == QLatin1String("--cpus")) {
            options.cpus = next();
        } else if (argument == QLatin1String("--tabs")) {
            options.tabs = next().toInt();
        } else if (argument == QLatin1String("--rare")) {
            options.rare = next();
        } else if (argument == QLatin1String("--common")) {
            options.common = next();
        } else if (argument == QLatin1String("--pages")) {
            options.pages = next().toInt();
        } else if (options.run_folder.isEmpty()) {
            options.run_folder = QDir(argument).absolutePath();
        } else {
            throw Failure(QStringLiteral("unknown argument ") + argument);
        }
    }
    const bool start = options.session == QLatin1String("start");
    const bool use = options.session == QLatin1String("use");
    if (options.run_folder.isEmpty() || !(start || use) || options.tabs < 0 || (use && options.rare.isEmpty()) ||
        (use && options.common.isEmpty()) || options.pages < 1) {
        throw Failure(QStringLiteral("usage: tarvelin_session_run RUN_FOLDER --session start|use [--cpus LIST] "
                                     "[--tabs N] [--rare WORD] [--common WORD] [--pages N]"));
    }
    return options;
}

// The headings of the articles at these places of the collection (counted
// over the tables in the program's order, rows in the order it reads them),
// as tab labels.
QStringList labels_at(const QString &path, std::vector<qint64> places)
{
    std::sort(places.begin(), places.end());
    const QStringList names = bench::table_names(path);
    core::Connection db(path, core::Connection::Mode::ReadOnly);
    QStringList labels;
    qint64 place = 0;
    size_t next = 0;
    for (const QString &name : names) {
        // A scan of the table, in the order of the program's SELECT *.
        core::Statement rows(db.handle(),
                             QStringLiteral("SELECT name, tom, title FROM ") + core::quote_identifier(name));
        while (next < places.size() && rows.step()) {
            if (place == places[next]) {
                labels << rows.value(0).to_string() + QLatin1Char('/') + rows.value(1).to_string() + QLatin1Char('/') +
                              rows.value(2).to_string();
                ++next;
            }
            ++place;
        }
    }
    return labels;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Session
{
public:
    explicit Session(const Options &options)
        : m_options(options)
        , m_run(options.run_folder)
    {
    }
    ~Session()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }
    Q_DISABLE_COPY_MOVE(Session)

    void run()
    {
        const int titles = m_options.session == QLatin1String("use") ? m_options.pages : 0;
        m_collection = bench::read_collection(m_run.filePath(QStringLiteral("data.db")), titles);
        QStringList restored;
        if (m_options.tabs > 0) {
            restored = write_tab_history();
        }
        start_desktop();
        start_up(restored);
        if (m_options.session == QLatin1String("use")) {
            searches();
            pages();
            random_article();
        }
        exit_program();
    }

private:
    void print(const char *key, double value) const { std::printf("%s %.6f\n", key, value); }

    QStringList write_tab_history()
    {
        std::vector<qint64> places;
        for (int i = 0; i < m_options.tabs; ++i) {
            places.push_back(qint64(i) * m_collection.articles / m_options.tabs);
        }
        const QStringList labels = labels_at(m_run.filePath(QStringLiteral("data.db")), places);
        if (labels.size() != m_options.tabs) {
            throw Failure(QStringLiteral("the collection has fewer than %1 articles").arg(m_options.tabs));
        }
        if (!QDir(m_run.path()).mkpath(QStringLiteral("settings")) ||
            !core::write_settings_file(m_run.filePath(core::tab_history_file),
                                       core::tab_history_json(labels, int(labels.size()) - 1))) {
            throw Failure(QStringLiteral("the tab history could not be written"));
        }
        return labels;
    }

    // Each desktop session gets a runtime folder of its own: the
    // accessibility bus puts its socket there.
    void start_desktop()
    {
        if (!m_runtime.isValid() ||
            !QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            throw Failure(QStringLiteral("no private runtime folder"));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QString error;
        if (!m_desktop.start(&error)) {
            throw Failure(QStringLiteral("the virtual desktop did not start: ") + error);
        }
        m_accessibility = std::make_unique<Accessibility>(m_desktop.program_environment(m_run.path()));
    }

    // Polls `ready` every `poll_ms` until it holds; the program ending first
    // or the time running out fails the step. Gives the seconds since
    // `since` at the poll that saw it hold.
    template <typename Ready>
    double wait_for(const QString &what, const QElapsedTimer &since, double timeout_s, Ready ready, int poll_ms = 5)
    {
        while (!ready()) {
            if (m_program.state() == QProcess::NotRunning) {
                throw Failure(QStringLiteral("the program ended (exit status %1) while waiting for %2")
                                  .arg(m_program.exitCode())
                                  .arg(what));
            }
            if (since.elapsed() > timeout_s * 1000) {
                throw Failure(QStringLiteral("no %1 after %2 s").arg(what).arg(timeout_s));
            }
            QThread::msleep(poll_ms);
        }
        return double(since.nsecsElapsed()) / 1e9;
    }

    Found wait_find(const QString &what, const QString &role, const QString &name, bool description = false,
                    bool in_tree = false)
    {
        std::optional<Found> found;
        QElapsedTimer timer;
        timer.start();
        wait_for(what, timer, 60, [&] {
            found = m_accessibility->find(role, name, false, description, in_tree);
            return found.has_value();
        });
        return *found;
    }

    Accessibility::Tabs current_tabs()
    {
        std::optional<Accessibility::Tabs> tabs;
        QElapsedTimer timer;
        timer.start();
        wait_for(QStringLiteral("the tab bar"), timer, 60,
                 [&] { return (tabs = m_accessibility->tabs()).has_value(); });
        return *tabs;
    }

    void click(const QRect &rect) { m_accessibility->click(rect.center()); }

    // How long the main thread went on working after the window showed the
    // outcome of a step: until the last 10 ms in which it ran for more than
    // 2 ms, once 300 ms have passed without one. Nothing is asked of the
    // program meanwhile, so its own work is all that counts.
    double busy_after()
    {
        QElapsedTimer timer;
        timer.start();
        qint64 previous = bench::main_thread_ns(m_pid);
        qint64 last_busy_ns = 0;
        while (previous >= 0 && timer.nsecsElapsed() - last_busy_ns < 300'000'000 && timer.elapsed() < 120'000) {
            QThread::msleep(10);
            const qint64 now = bench::main_thread_ns(m_pid);
            if (now < 0) {
                break;
            }
            if (now - previous > 2'000'000) {
                last_busy_ns = timer.nsecsElapsed();
            }
            previous = now;
        }
        return double(last_busy_ns) / 1e9;
    }

    void start_up(const QStringList &restored)
    {
        QString program = m_run.filePath(QStringLiteral("Tarvelin"));
        QStringList arguments = {QStringLiteral("-platform"), QStringLiteral("xcb")};
        if (!m_options.cpus.isEmpty()) {
            arguments = QStringList{QStringLiteral("-c"), m_options.cpus, program} + arguments;
            program = QStringLiteral("taskset");
        }
        m_program.setWorkingDirectory(m_run.path());
        m_program.setProcessEnvironment(m_desktop.program_environment(m_run.path()));
        m_program.setStandardOutputFile(m_run.filePath(QStringLiteral("program-output.txt")));
        m_program.setStandardErrorFile(m_run.filePath(QStringLiteral("program-output.txt")), QIODevice::Append);
        QElapsedTimer since;
        since.start();
        // taskset runs the program in its own process, so the id is the program's.
        m_program.start(program, arguments);
        if (!m_program.waitForStarted(10000)) {
            throw Failure(QStringLiteral("the program did not start: ") + m_program.errorString());
        }
        m_pid = m_program.processId();
        m_peak = std::make_unique<bench::PeakWatcher>(m_pid);

        const QString loaded = core::loaded_articles_text(qsizetype(m_collection.articles));
        // A start-up box ends the wait; looking for one takes a process, so
        // only twice a second.
        QElapsedTimer box_check;
        box_check.start();
        const double ready = wait_for(QStringLiteral("window with \"") + loaded + QLatin1Char('"'), since, 1800, [&] {
            if (box_check.elapsed() > 500) {
                box_check.restart();
                if (!m_desktop
                         .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QLatin1Char('^') + window_title + QStringLiteral(" -- Ошибка$")})
                         .isEmpty()) {
                    throw Failure(QStringLiteral("the program showed a start-up error box"));
                }
            }
            return m_accessibility->progress() == loaded;
        });
        print("start_s", ready);
        // CPU time is what the machine's other work disturbs least.
        print("start_cpu_s", double(bench::cpu_ticks(m_pid)) / double(sysconf(_SC_CLK_TCK)));
        print("start_main_cpu_s", double(bench::main_thread_ns(m_pid)) / 1e9);
        print("start_busy_after_s", busy_after());
        print("ready_peak_mb", double(bench::status_kb(m_pid, "VmHWM")) * 1024 / 1e6);

        if (!restored.isEmpty()) {
            const Accessibility::Tabs tabs = current_tabs();
            if (tabs.labels != restored || tabs.current != restored.last()) {
                throw Failure(QStringLiteral("%1 tabs restored, not the %2 of the tab history")
                                  .arg(tabs.labels.size())
                                  .arg(restored.size()));
            }
        }
    }

    // Types the query into the query field and clicks the search button;
    // the time runs from the click until the status bar counts the hits.
    double search(const QString &query, const std::function<bool(const QString &)> &done)
    {
        const Found field =
            wait_find(QStringLiteral("the query field"), QStringLiteral("text"), QStringLiteral("Поисковый запрос"));
        const Found button =
            wait_find(QStringLiteral("the search button"), QStringLiteral("push button"), QStringLiteral("Поиск"));
        click(field.rect);
        if (!m_desktop.type(query)) {
            throw Failure(QStringLiteral("the query could not be typed: ") + query);
        }
        QElapsedTimer since;
        since.start();
        click(button.rect);
        return wait_for(QStringLiteral("the search for ") + query, since, 1800, [&] {
            const std::optional<QString> bar = m_accessibility->progress();
            return bar && done(*bar);
        });
    }

    void searches()
    {
        const QString any_found = core::found_articles_text(0).chopped(1);
        QString rare_bar;
        const double rare = search(m_options.rare, [&](const QString &bar) {
            rare_bar = bar;
            return bar.startsWith(any_found);
        });
        print("rare_s", rare);
        print("rare_busy_after_s", busy_after());
        print("rare_hits", rare_bar.mid(any_found.size()).trimmed().toDouble());

        const QString all = core::found_articles_text(qsizetype(m_collection.articles));
        const double common = search(m_options.common, [&](const QString &bar) {
            if (bar.startsWith(any_found) && bar != all && bar != rare_bar) {
                throw Failure(QStringLiteral("the search for \"%1\" gave \"%2\", not every article (%3)")
                                  .arg(m_options.common, bar)
                                  .arg(m_collection.articles));
            }
            return bar == all;
        });
        print("common_s", common);
        print("common_busy_after_s", busy_after());
    }

    // Pages of hits of the common search, each opened by a click on its title
    // in the content tree, in the tab that is open. Beside each, a click on
    // the progress bar, which does nothing, timed until the next answer of
    // the window: what the input and the poll alone cost.
    void pages()
    {
        const TableStart &table = m_collection.tables.front();
        if (table.titles.size() < 2) {
            throw Failure(QStringLiteral("the first volume of %1 has fewer than 2 titles").arg(table.name));
        }
        const Found bar = wait_find(QStringLiteral("the progress bar"), QStringLiteral("progress bar"),
                                    core::found_articles_text(qsizetype(m_collection.articles)));
        const Found name = wait_find(QStringLiteral("the heading ") + table.name, QStringLiteral("table cell"),
                                     table.name, false, true);
        click(name.rect);
        m_desktop.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
                           QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Right")});
        const Found tree =
            wait_find(QStringLiteral("the content tree"), QStringLiteral("tree"), QStringLiteral("Содержание"));

        std::vector<double> page_ms, null_ms;
        for (const QString &title : table.titles) {
            const Found cell =
                wait_find(QStringLiteral("the title ") + title, QStringLiteral("table cell"), title, false, true);
            if (!tree.rect.contains(cell.rect)) {
                throw Failure(QStringLiteral("the title %1 lies outside the content tree's view").arg(title));
            }
            QElapsedTimer null_click;
            null_click.start();
            click(bar.rect);
            m_accessibility->progress();
            null_ms.push_back(double(null_click.nsecsElapsed()) / 1e6);

            const QString label = table.name + QLatin1Char('/') + table.tom + QLatin1Char('/') + title;
            QElapsedTimer since;
            since.start();
            click(cell.rect);
            const double shown = wait_for(
                QStringLiteral("the page of ") + label, since, 300,
                [&] { return m_accessibility->current_tab() == label; }, 1);
            page_ms.push_back(shown * 1000);
        }
        print("page_ms", median(page_ms));
        print("page_null_ms", median(null_ms));
        print("pages", double(page_ms.size()));
    }

    void random_article()
    {
        const Found button = wait_find(QStringLiteral("the random-article button"), QStringLiteral("push button"),
                                       QStringLiteral("Открыть случайную статью в новой вкладке"));
        const qsizetype before = current_tabs().labels.size();
        QString label;
        QElapsedTimer since;
        since.start();
        click(button.rect);
        const double shown = wait_for(QStringLiteral("the random article"), since, 1800, [&] {
            const std::optional<Accessibility::Tabs> tabs = m_accessibility->tabs();
            if (!tabs) {
                return false;
            }
            label = tabs->current;
            return tabs->labels.size() == before + 1 && tabs->current != core::new_tab_label;
        });
        const QStringList parts = label.split(QLatin1Char('/'));
        const bool known_table = std::any_of(m_collection.tables.begin(), m_collection.tables.end(),
                                             [&](const TableStart &table) { return table.name == parts.first(); });
        if (parts.size() != 3 || !known_table) {
            throw Failure(QStringLiteral("the random article's tab reads \"%1\"").arg(label));
        }
        print("random_s", shown);
        print("random_busy_after_s", busy_after());
    }

    // SIGTERM, as a desktop session ends a program; the time runs until the
    // process is gone.
    void exit_program()
    {
        QElapsedTimer since;
        since.start();
        ::kill(pid_t(m_pid), SIGTERM);
        if (!m_program.waitForFinished(300000)) {
            throw Failure(QStringLiteral("the program did not end within 300 s of SIGTERM"));
        }
        const double gone = double(since.nsecsElapsed()) / 1e9;
        const double peak_mb = double(m_peak->peak_kb()) * 1024 / 1e6;
        m_peak.reset();
        if (m_program.exitStatus() != QProcess::NormalExit || m_program.exitCode() != 0) {
            throw Failure(QStringLiteral("the program ended with status %1 (%2)")
                              .arg(m_program.exitCode())
                              .arg(m_program.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal exit")
                                                                                  : QStringLiteral("crashed")));
        }
        print("exit_s", gone);
        print("peak_mb", peak_mb);
    }

    Options m_options;
    QDir m_run;
    bench::Collection m_collection;
    QTemporaryDir m_runtime;
    DesktopSession m_desktop;
    std::unique_ptr<Accessibility> m_accessibility;
    QProcess m_program;
    qint64 m_pid = 0;
    std::unique_ptr<bench::PeakWatcher> m_peak;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Figures go out as they come: the script reads what a failed run managed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        Session session(parse_options(QCoreApplication::arguments()));
        session.run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "session run FAILED: %s\n", error.what());
        return 1;
    }
    return 0;
}
