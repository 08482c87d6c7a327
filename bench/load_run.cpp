// The whole program under load. Starts the real executable from a prepared
// run folder on a virtual desktop and uses it the way a reader would: waits
// for the window, searches for a word that every article holds, opens tabs
// from the content tree and with the random-article command, exports the
// active article and closes the window as a window manager does. Each step
// is checked, timed (wall clock as the reader waits, and the program's own
// CPU time) and its memory noted; any failure ends the run with status 1.
//
//   tarvelin_load_run RUN_FOLDER [--tabs N] [--random N] [--word WORD] [--details FILE]
//
// RUN_FOLDER holds Tarvelin, Tarvelin.sha256, data.db, settings/site.json
// (update check off), saved_files/ and, if wanted, icons/ and images/.
// bench/run_load.sh prepares it.

#include "core/articles.h"
#include "core/output.h"
#include "core/reading.h"
#include "core/search.h"
#include "core/settings_json.h"
#include "core/sqlite.h"
#include "program_probe.h"
#include "support/desktop_session.h"
#include "support/fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using bench::Accessibility;
using bench::Collection;
using bench::cpu_ticks;
using bench::Failure;
using bench::Found;
using bench::status_kb;
using bench::TableStart;

// Used as the title to close the window by and as the start of the pattern that finds the start-up
// error box, so it must match the program's title exactly.
const QString window_title = QStringLiteral("Тарвелин");

// The content the program exports for these headings from the full
// collection: the first row, in collection order, that bears them.
QByteArray stored_content(const QString &path, const QStringList &headings)
{
    const QStringList names = bench::table_names(path);
    core::Connection db(path, core::Connection::Mode::ReadOnly);
    for (const QString &name : std::as_const(names)) {
        // A table name cannot be a bound parameter, so it is quoted into the text; the headings
        // are bound.
        core::Statement row(db.handle(), QStringLiteral("SELECT content FROM ") + core::quote_identifier(name) +
                                             QStringLiteral(" WHERE name = ? AND tom = ? AND title = ? LIMIT 1"));
        // Parameters count from 1, headings from 0: headings[0] goes to name, [1] to tom, [2] to
        // title. The list must hold at least three.
        for (int i = 0; i < 3; ++i) {
            row.bind(i + 1, headings[i]);
        }
        if (row.step()) {
            return row.value(0).bytes();
        }
    }
    throw Failure(QStringLiteral("no article bears the headings %1").arg(headings.join(QLatin1Char('/'))));
}

// -------------------------------------------------------------------- report

struct Step
{
    // One row of the report. For the exit step rss_kb is the last reading before the process went,
    // and hwm_kb comes from the peak watcher.
    QString what;
    double wall_s = 0;
    double cpu_s = 0;
    qint64 rss_kb = 0;
    qint64 hwm_kb = 0;
};

struct Options
{
    QString run_folder;
    // All tabs to open, the random ones included: the defaults give 50 - 5 = 45 tabs from the
    // tree.
    int tabs = 50;
    int random = 5;
    // The word whose forms bench/run_load.sh has the builder put into the
    // text of every article: its dictionary form finds them all.
    QString word = QStringLiteral("пакет");
    // A file for one line per tab, tab separated; none when empty.
    QString details;
};

Options parse_options(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Moves the loop's own index on, so the value is not read again as an argument; an option
        // at the end of the line has none and throws.
        auto next = [&]() -> QString {
            if (i + 1 >= arguments.size()) {
                throw Failure(argument + QStringLiteral(" needs a value"));
            }
            return arguments[++i];
        };
        if (argument == QLatin1String("--tabs")) {
            // toInt gives 0 for text that is no number, which the range check below refuses.
            options.tabs = next().toInt();
        } else if (argument == QLatin1String("--random")) {
            options.random = next().toInt();
        } else if (argument == QLatin1String("--word")) {
            options.word = next();
        } else if (argument == QLatin1String("--details")) {
            options.details = next();
        } else if (options.run_folder.isEmpty()) {
            // The first argument that is no known option becomes the run folder, made absolute so
            // that a later change of working directory cannot move it; a second one is an error.
            options.run_folder = QDir(argument).absolutePath();
        } else {
            throw Failure(QStringLiteral("unknown argument ") + argument);
        }
    }
    // `random` may equal `tabs`, which leaves no tabs for the tree, but may not exceed it, or the
    // number of tree tabs would be negative.
    if (options.run_folder.isEmpty() || options.tabs < 1 || options.random < 0 || options.random > options.tabs ||
        options.word.isEmpty()) {
        throw Failure(QStringLiteral(
            "usage: tarvelin_load_run RUN_FOLDER [--tabs N] [--random N] [--word WORD] [--details FILE]"));
    }
    return options;
}

double mean(const std::vector<double> &values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double largest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Takes a copy, because sorting must not disturb the caller's order. An even count gives the upper
// of the middle two: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// --------------------------------------------------------------------- run

class LoadRun
{
public:
    explicit LoadRun(const Options &options)
        : m_options(options)
        , m_run(options.run_folder)
        , m_ticks_per_second(double(sysconf(_SC_CLK_TCK)))
    {
    }
    // When a step throws, the program may still be running; it is killed and waited for here,
    // while the desktop it draws on still exists.
    ~LoadRun()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }
    Q_DISABLE_COPY_MOVE(LoadRun)

    void run()
    {
        // The steps depend on their order: the collection is read first for the expected counts
        // and titles, the search needs a ready window, the export takes the tab opened last, and
        // the report takes the peak from the exit step.
        const int tree_tabs = m_options.tabs - m_options.random;
        m_collection = bench::read_collection(m_run.filePath(QStringLiteral("data.db")), tree_tabs);
        // The tree tabs go round the tables, one title further each round.
        const qsizetype rounds =
            (tree_tabs + qsizetype(m_collection.tables.size()) - 1) / qsizetype(m_collection.tables.size());
        // Every table needs a title for each round, or open_tabs would index past the list. 45
        // tabs over 8 tables make (45 + 7) / 8 = 6 rounds, the last one using title index 5.
        for (const TableStart &table : m_collection.tables) {
            if (table.titles.size() < rounds) {
                throw Failure(
                    QStringLiteral("the first volume of %1 has fewer than %2 titles").arg(table.name).arg(rounds));
            }
        }
        start_desktop();
        start_up();
        search();
        open_tabs(tree_tabs);
        export_article();
        exit_program();
        report();
        write_details();
    }

private:
    // Each desktop session gets a runtime folder of its own: the
    // accessibility bus puts its socket there, and two sessions sharing
    // one would take each other's bus away.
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
        // Built with the same environment as the program gets in start_up, so that both belong to
        // the same desktop session.
        m_accessibility = std::make_unique<Accessibility>(m_desktop.program_environment(m_run.path()));
    }

    // --- measuring

    struct Mark
    {
        // A starting point for both clocks: the timer for the reader's wait, the ticks for the
        // program's CPU use up to then.
        QElapsedTimer timer;
        qint64 ticks = 0;
    };
    Mark mark() const
    {
        Mark mark;
        // The ticks are read before the timer starts, so that the reading itself is not counted as
        // waiting.
        mark.ticks = cpu_ticks(m_pid);
        mark.timer.start();
        return mark;
    }
    double seconds(const Mark &since) const { return double(since.timer.nsecsElapsed()) / 1e9; }
    Step step(const QString &what, const Mark &since) const
    {
        Step step;
        step.what = what;
        // The wall time is taken first, before the readings of the process add to it. CPU time is
        // a difference of ticks: 250 ticks at 100 per second are 2.5 s.
        step.wall_s = seconds(since);
        step.cpu_s = double(cpu_ticks(m_pid) - since.ticks) / m_ticks_per_second;
        step.rss_kb = status_kb(m_pid, "VmRSS");
        step.hwm_kb = status_kb(m_pid, "VmHWM");
        return step;
    }

    // Polls `ready` until it holds; the program ending first or the time
    // running out fails the step.
    template <typename Ready> void wait_for(const QString &what, double timeout_s, Ready ready)
    {
        QElapsedTimer timer;
        timer.start();
        // The condition is tried before the other checks, so one that already holds returns at
        // once. `ready` may throw Failure itself to end a hopeless wait early, as start_up and
        // search do.
        while (!ready()) {
            if (m_program.state() == QProcess::NotRunning) {
                throw Failure(QStringLiteral("the program ended (exit status %1) while waiting for %2")
                                  .arg(m_program.exitCode())
                                  .arg(what));
            }
            if (timer.elapsed() > timeout_s * 1000) {
                throw Failure(QStringLiteral("no %1 after %2 s").arg(what).arg(timeout_s));
            }
            // Measured times are coarse by about this pause plus the length of one `ready` call.
            QThread::msleep(20);
        }
    }

    // How `find` is told to match: by name, by description for buttons without text, or as a row
    // of the tree.
    enum class Where { Name, Description, TreeRow };
    Found wait_find(const QString &what, const QString &role, const QString &name, Where where = Where::Name)
    {
        // Filled by the last poll; wait_for returns only when it holds a value, so the dereference
        // below is valid.
        std::optional<Found> found;
        wait_for(what, 60, [&] {
            found = m_accessibility->find(role, name, false, where == Where::Description, where == Where::TreeRow);
            return found.has_value();
        });
        return *found;
    }

    Accessibility::Tabs current_tabs()
    {
        std::optional<Accessibility::Tabs> tabs;
        // An empty answer is simply polled again. Conditions of other waits call this too; their
        // own timeout is looked at only after this inner wait returns.
        wait_for(QStringLiteral("the tab bar"), 60, [&] { return (tabs = m_accessibility->tabs()).has_value(); });
        return *tabs;
    }

    // Input goes straight to the X server: the reply time counts from here.
    void click(const QRect &rect)
    {
        m_desktop.xdotool({QStringLiteral("mousemove"), QString::number(rect.center().x()),
                           QString::number(rect.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // --- the steps

    void start_up()
    {
        m_program.setWorkingDirectory(m_run.path());
        m_program.setProcessEnvironment(m_desktop.program_environment(m_run.path()));
        m_program.setStandardOutputFile(m_run.filePath(QStringLiteral("program-output.txt")));
        // Both streams share one file; without Append the opening for stderr would truncate it.
        m_program.setStandardErrorFile(m_run.filePath(QStringLiteral("program-output.txt")), QIODevice::Append);
        QElapsedTimer timer;
        timer.start();
        m_program.start(m_run.filePath(QStringLiteral("Tarvelin")),
                        {QStringLiteral("-platform"), QStringLiteral("xcb")});
        if (!m_program.waitForStarted(10000)) {
            throw Failure(QStringLiteral("the program did not start: ") + m_program.errorString());
        }
        m_pid = m_program.processId();
        // The process's own high-water mark disappears with it, so a watcher keeps it for
        // exit_program.
        m_peak = std::make_unique<bench::PeakWatcher>(m_pid);
        // The process has used no CPU time before it started.
        Mark since;
        // The copied timer keeps its original start, so the launch itself is included.
        since.timer = timer;

        // The window is built, the whole collection read and the search
        // table filled, before it shows; the status bar then counts the articles.
        const QString loaded = core::loaded_articles_text(qsizetype(m_collection.articles));
        // Each poll first looks for a visible window titled as the error box, so a failed start
        // ends the wait at once instead of after 1800 s.
        wait_for(QStringLiteral("window with \"") + loaded + QLatin1Char('"'), 1800, [&] {
            if (!m_desktop
                     .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QLatin1Char('^') + window_title + QStringLiteral(" -- Ошибка$")})
                     .isEmpty()) {
                throw Failure(QStringLiteral("the program showed a start-up error box"));
            }
            return m_accessibility->progress() == loaded;
        });
        m_steps.push_back(step(QStringLiteral("start-up to ready"), since));
    }

    void search()
    {
        const Found field =
            wait_find(QStringLiteral("the query field"), QStringLiteral("text"), QStringLiteral("Поисковый запрос"));
        const Found button =
            wait_find(QStringLiteral("the search button"), QStringLiteral("push button"), QStringLiteral("Поиск"));
        click(field.rect);
        if (!m_desktop.type(m_options.word)) {
            throw Failure(QStringLiteral("the query could not be typed: ") + m_options.word);
        }

        // Typing is left out of the timing: the clock starts just before the click on the button.
        const Mark since = mark();
        click(button.rect);
        const QString found = core::found_articles_text(qsizetype(m_collection.articles));
        // Dropping the last character, the 0, leaves the wording before the count, which marks a
        // finished search of whatever count.
        const QString any_found = core::found_articles_text(0).chopped(1);
        wait_for(QStringLiteral("search result"), 1800, [&] {
            const std::optional<QString> bar = m_accessibility->progress();
            // Three cases: a text without that wording is still the old one and polling goes on;
            // the wording with another count fails at once; the exact text ends the wait. An
            // unreadable bar counts as the first case.
            if (bar && bar->startsWith(any_found) && *bar != found) {
                throw Failure(QStringLiteral("the search for \"%1\" gave \"%2\", not every article (%3)")
                                  .arg(m_options.word, *bar)
                                  .arg(m_collection.articles));
            }
            return bar == found;
        });
        m_steps.push_back(
            step(QStringLiteral("search \"%1\", %2 hits").arg(m_options.word).arg(m_collection.articles), since));
    }

    void open_tabs(int tree_tabs)
    {
        // The corner buttons have no text; their tool tips name them.
        const Found add = wait_find(QStringLiteral("the add-tab button"), QStringLiteral("push button"),
                                    QStringLiteral("Добавить новую вкладку"), Where::Description);
        // The rectangles are looked up once and used for every tab, which holds only while the
        // window stays where it is.
        const Found tree =
            wait_find(QStringLiteral("the content tree"), QStringLiteral("tree"), QStringLiteral("Содержание"));
        const Found random = wait_find(QStringLiteral("the random-article button"), QStringLiteral("push button"),
                                       QStringLiteral("Открыть случайную статью в новой вкладке"));

        const Mark since = mark();
        const qsizetype tables = qsizetype(m_collection.tables.size());
        for (int k = 0; k < tree_tabs; ++k) {
            // With 8 tables, k = 17 is table 17 % 8 = 1 and title 17 / 8 = 2; run has checked that
            // the title exists.
            const TableStart &table = m_collection.tables[size_t(k % tables)];
            open_tab_from_tree(add.rect, tree.rect, table, table.titles[k / tables]);
        }
        for (int k = 0; k < m_options.random; ++k) {
            open_random_article(random.rect);
        }
        const qsizetype expected = 1 + m_options.tabs;
        if (current_tabs().labels.size() != expected) {
            throw Failure(QStringLiteral("%1 tabs open, not %2").arg(current_tabs().labels.size()).arg(expected));
        }
        m_steps.push_back(step(QStringLiteral("%1 tabs (%2 from the tree, %3 random)")
                                   .arg(m_options.tabs)
                                   .arg(tree_tabs)
                                   .arg(m_options.random),
                               since));
    }

    // A new tab, then the content tree by mouse and keyboard: the table's
    // top heading, expanded, its first volume, expanded, and a click on the
    // title, which shows the article in the new tab.
    void open_tab_from_tree(const QRect &add_button, const QRect &tree, const TableStart &table, const QString &title)
    {
        const qsizetype before = current_tabs().labels.size();
        const Mark add = mark();
        click(add_button);
        wait_for(QStringLiteral("new tab"), 300, [&] {
            const Accessibility::Tabs tabs = current_tabs();
            // Both must hold: the count has gone up by one, and the active tab is the new one,
            // still bearing the new-tab label.
            return tabs.labels.size() == before + 1 && tabs.current == core::new_tab_label;
        });
        m_add_tab_s.push_back(seconds(add));

        const Found name = wait_find(QStringLiteral("the heading ") + table.name, QStringLiteral("table cell"),
                                     table.name, Where::TreeRow);
        click(name.rect);
        // The keys act on the row the click has just made current, with 60 ms between them.
        m_desktop.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
                           QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Right")});
        const Found cell =
            wait_find(QStringLiteral("the title ") + title, QStringLiteral("table cell"), title, Where::TreeRow);
        // A click on a rectangle outside the view would land on some other widget.
        if (!tree.contains(cell.rect)) {
            throw Failure(QStringLiteral("the title %1 lies outside the content tree's view").arg(title));
        }

        // The program labels a tab with the three headings joined by slashes; the wait below
        // compares the whole label.
        const QString label = table.name + QLatin1Char('/') + table.tom + QLatin1Char('/') + title;
        const Mark open = mark();
        click(cell.rect);
        wait_for(QStringLiteral("tab ") + label, 300, [&] {
            const Accessibility::Tabs tabs = current_tabs();
            // A count still only one higher shows that the article went into the new tab and did
            // not open another.
            return tabs.labels.size() == before + 1 && tabs.current == label;
        });
        m_open_from_tree_s.push_back(seconds(open));
        // The whole tab runs from the first click, so it also holds the search for the rows and
        // the key presses between the two partial times.
        m_tree_tab_s.push_back(seconds(add));
        m_tree_tab_cpu_s.push_back(double(cpu_ticks(m_pid) - add.ticks) / m_ticks_per_second);
        // The values follow the column order of the heading line in write_details; the memory is
        // whole MiB, as integer division by 1024 gives it.
        m_tab_lines << QStringLiteral("tree\t%1\t%2\t%3\t%4\t%5\t%6")
                           .arg(before)
                           .arg(m_add_tab_s.back(), 0, 'f', 3)
                           .arg(m_open_from_tree_s.back(), 0, 'f', 3)
                           .arg(m_tree_tab_s.back(), 0, 'f', 3)
                           .arg(m_tree_tab_cpu_s.back(), 0, 'f', 2)
                           .arg(status_kb(m_pid, "VmRSS") / 1024);
    }

    void open_random_article(const QRect &button)
    {
        const qsizetype before = current_tabs().labels.size();
        const Mark since = mark();
        click(button);
        QString label;
        wait_for(QStringLiteral("random article"), 600, [&] {
            const Accessibility::Tabs tabs = current_tabs();
            label = tabs.current;
            return tabs.labels.size() == before + 1 && tabs.current != core::new_tab_label;
        });
        const QStringList parts = label.split(QLatin1Char('/'));
        // The article is not known beforehand, so the label is checked by its shape: three parts,
        // the first of them a table of the collection.
        const bool known_table = std::any_of(m_collection.tables.begin(), m_collection.tables.end(),
                                             [&](const TableStart &table) { return table.name == parts.first(); });
        if (parts.size() != 3 || !known_table) {
            throw Failure(QStringLiteral("the random article's tab reads \"%1\"").arg(label));
        }
        m_random_s.push_back(seconds(since));
        m_random_cpu_s.push_back(double(cpu_ticks(m_pid) - since.ticks) / m_ticks_per_second);
        // There is no separate add-tab time, so that column stays empty, and the one measured time
        // fills both the open and the wall column.
        m_tab_lines << QStringLiteral("random\t%1\t\t%2\t%2\t%3\t%4")
                           .arg(before)
                           .arg(m_random_s.back(), 0, 'f', 3)
                           .arg(m_random_cpu_s.back(), 0, 'f', 2)
                           .arg(status_kb(m_pid, "VmRSS") / 1024);
    }

    // The export takes the article selected in the content tree, which
    // follows the active tab.
    void export_article()
    {
        const QDir saved(m_run.filePath(QStringLiteral("saved_files")));
        // An older file could satisfy the wait for the export's name before the program has
        // written anything.
        if (!saved.entryList(QDir::Files).isEmpty()) {
            throw Failure(QStringLiteral("saved_files/ is not empty before the export"));
        }
        const QStringList headings = current_tabs().current.split(QLatin1Char('/'));
        if (headings.size() != 3) {
            throw Failure(QStringLiteral("the active tab shows no article"));
        }
        // The name is built from the active tab's headings by a core function, so the wait knows
        // the exact path.
        const QString file = m_run.filePath(core::export_file_name(headings[0], headings[1], headings[2]));
        const Found button = wait_find(QStringLiteral("the export button"), QStringLiteral("push button"),
                                       QStringLiteral("Сохранить статью как файл HTML"));

        const Mark since = mark();
        click(button.rect);
        // QSaveFile writes aside and renames: once the name is there, the file is whole.
        wait_for(QStringLiteral("exported file ") + file, 300, [&] { return QFileInfo::exists(file); });
        m_steps.push_back(step(QStringLiteral("export of the active article"), since));

        const QByteArray written = fixture::file_bytes(file);
        // With random tabs the last one is active, and the file is compared byte for byte with the
        // export text rebuilt from the database. Without them only the heading line is looked for.
        if (m_options.random > 0) {
            // After a random article the article list is the full collection again.
            const QByteArray expected = core::export_text(
                headings[0], headings[1], headings[2],
                stored_content(m_run.filePath(QStringLiteral("data.db")), headings), core::platform_line_break());
            if (written != expected) {
                throw Failure(QStringLiteral("%1 does not hold the article as stored").arg(file));
            }
        } else if (!written.contains((QStringLiteral("─═ ") + headings[0] + QStringLiteral(" ═─")).toUtf8())) {
            throw Failure(QStringLiteral("%1 does not name the article").arg(file));
        }
        if (saved.entryList(QDir::Files).size() != 1) {
            throw Failure(QStringLiteral("saved_files/ holds other files than the export"));
        }
    }

    void exit_program()
    {
        // Read while the window still exists; check_settings compares them with what the program
        // saved.
        const QStringList labels = current_tabs().labels;
        const Mark since = mark();
        if (!m_desktop.close_window(window_title)) {
            throw Failure(QStringLiteral("no window to close"));
        }
        // This first reading stands if the program is gone before the loop gets one of its own.
        Step exit = step(QStringLiteral("exit"), since);
        QElapsedTimer timer;
        timer.start();
        // Serves as both the pause and the end test: a reading about every 20 ms until the process
        // has finished.
        while (!m_program.waitForFinished(20)) {
            // The last reading before the process goes is the exit's cost.
            const qint64 ticks = cpu_ticks(m_pid);
            const qint64 rss = status_kb(m_pid, "VmRSS");
            // Readings count only if both are non-negative, so one that fails as the process goes
            // leaves the previous pair in place.
            if (ticks >= 0 && rss >= 0) {
                exit.cpu_s = double(ticks - since.ticks) / m_ticks_per_second;
                exit.rss_kb = rss;
            }
            if (timer.elapsed() > 300000) {
                throw Failure(QStringLiteral("the program did not end within 300 s of the close request"));
            }
        }
        exit.wall_s = seconds(since);
        // Taken from the watcher, since the ended process can no longer be asked.
        exit.hwm_kb = m_peak->peak_kb();
        m_steps.push_back(exit);
        m_peak.reset();

        if (m_program.exitStatus() != QProcess::NormalExit || m_program.exitCode() != 0) {
            throw Failure(QStringLiteral("the program ended with status %1 (%2)")
                              .arg(m_program.exitCode())
                              .arg(m_program.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal exit")
                                                                                  : QStringLiteral("crashed")));
        }
        // Checked after the process has ended, when it can no longer be writing the files.
        check_settings(labels);
    }

    // What the exit order wrote: the tabs as they were open, the one query,
    // the favourites, the font and the window geometry.
    void check_settings(const QStringList &labels) const
    {
        auto read = [this](const QString &name) {
            const core::SettingsRead file = core::read_settings_file(m_run.filePath(name));
            // Throws for any status but Ok, so the calls below that drop the result still test
            // that the file is there and readable.
            if (file.status != core::SettingsRead::Status::Ok) {
                throw Failure(name + QStringLiteral(" was not written"));
            }
            return file.value;
        };
        const std::optional<core::TabHistory> history =
            core::parse_tab_history(read(QStringLiteral("settings/tab_history.json")));
        QStringList saved;
        for (const QJsonValue &label : history ? history->labels : QJsonArray()) {
            saved << label.toString();
        }
        // The missing history is tested first, so `history->active` is never reached without a
        // value. Each tab became active when it opened, so the last index is expected: 51 labels
        // give 50.
        if (!history || saved != labels || history->active != int(labels.size()) - 1) {
            throw Failure(QStringLiteral("settings/tab_history.json does not hold the open tabs"));
        }
        if (read(QStringLiteral("settings/search_history.json")) != QJsonArray{m_options.word}) {
            throw Failure(QStringLiteral("settings/search_history.json does not hold the query"));
        }
        read(QStringLiteral("settings/list_favourites.json"));
        read(QStringLiteral("settings/font.json"));
        if (!QFileInfo::exists(m_run.filePath(QStringLiteral(".config/Trvn/Tarvelin.conf")))) {
            throw Failure(QStringLiteral("the window geometry was not stored"));
        }
    }

    void write_details() const
    {
        if (m_options.details.isEmpty()) {
            return;
        }
        QFile file(m_options.details);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            throw Failure(QStringLiteral("cannot write ") + m_options.details);
        }
        file.write("kind\ttabs_before\tadd_tab_s\topen_s\twall_s\tcpu_s\trss_after_mib\n");
        file.write((m_tab_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    void report() const
    {
        const double mb = m_collection.content_mb();
        std::printf("Tarvelin under load: %lld articles in %zu tables, %.2f MB of content (MB = 10^6 bytes)\n",
                    static_cast<long long>(m_collection.articles), m_collection.tables.size(), mb);
        std::printf("%-44s %9s %9s %11s %12s %12s\n", "step", "wall s", "CPU s", "wall ms/MB", "RSS after MB",
                    "peak so far");
        for (const Step &step : m_steps) {
            // Padded as characters, not bytes: the query in a step's name is Cyrillic.
            std::printf("%s %9.2f %9.2f %11.2f %12.1f %12.1f\n", qPrintable(step.what.leftJustified(44)), step.wall_s,
                        step.cpu_s, step.wall_s * 1000 / mb, double(step.rss_kb) * 1024 / 1e6,
                        double(step.hwm_kb) * 1024 / 1e6);
        }
        std::printf("\nEach tab (seconds; \"wall\" includes the reader's own clicks and keys on the tree):\n");
        std::printf("%-44s %9s %9s %9s %9s\n", "", "mean", "median", "max", "count");
        auto line = [](const char *what, const std::vector<double> &values) {
            if (!values.empty()) {
                std::printf("%-44s %9.3f %9.3f %9.3f %9zu\n", what, mean(values), median(values), largest(values),
                            values.size());
            }
        };
        line("add tab: click to the new tab", m_add_tab_s);
        line("tree: click on the title to its article", m_open_from_tree_s);
        line("tree: whole tab, wall", m_tree_tab_s);
        line("tree: whole tab, program CPU", m_tree_tab_cpu_s);
        line("random article: click to its tab", m_random_s);
        line("random article: program CPU", m_random_cpu_s);

        // The exit step is the last one pushed and carries the watcher's peak, so report must come
        // after exit_program. VmHWM counts in units of 1024 bytes: 1000000 kB print as 1024.0 MB.
        const double peak_mb = double(m_steps.back().hwm_kb) * 1024 / 1e6;
        std::printf("\nPeak memory of the program (VmHWM): %.1f MB, %.2f MB per MB of content\n", peak_mb,
                    peak_mb / mb);
    }

    Options m_options;
    QDir m_run;
    double m_ticks_per_second = 100;
    Collection m_collection;
    // Declared before the desktop, so it is destroyed after it and the folder outlives the session
    // that keeps its socket there.
    QTemporaryDir m_runtime;
    DesktopSession m_desktop;
    std::unique_ptr<Accessibility> m_accessibility;
    QProcess m_program;
    qint64 m_pid = 0;
    std::unique_ptr<bench::PeakWatcher> m_peak;
    std::vector<Step> m_steps;
    std::vector<double> m_add_tab_s;
    std::vector<double> m_open_from_tree_s;
    std::vector<double> m_tree_tab_s;
    std::vector<double> m_tree_tab_cpu_s;
    std::vector<double> m_random_s;
    std::vector<double> m_random_cpu_s;
    // One line per tab for --details.
    QStringList m_tab_lines;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    try {
        // Parsing stands inside the try block too, so a wrong command line is reported like a
        // failed step. Leaving the block also destroys `run`, which ends the program before the
        // message is printed.
        LoadRun run(parse_options(QCoreApplication::arguments()));
        run.run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "load run FAILED: %s\n", error.what());
        return 1;
    }
    return 0;
}
