#include "core/articles.h"
#include "core/output.h"
#include "core/reading.h"
#include "core/run_lock.h"
#include "core/settings_json.h"
#include "core/site.h"
#include "core/sqlite.h"
#include "core/startup.h"
#include "core/translation.h"
#include "support/desktop_session.h"
#include "support/fixture.h"
#include "support/small_filesystem.h"
#include "support/watched_fifo.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString main_title = QStringLiteral("Тарвелин");

// The program's command without network, run so that root meets the run
// folder's permissions like anyone else: root writes anywhere, but not
// without these two capabilities.
// A program still running when its test ends is killed.
auto kill_at_end(QProcess &program)
{
    return qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
}

QStringList offline_without_root_rights(const QStringList &arguments)
{
    const QString capabilities = QStringLiteral("-dac_override,-dac_read_search");
    return DesktopSession::offline(QStringLiteral("setpriv"),
                                   QStringList{QStringLiteral("--inh-caps=") + capabilities,
                                               QStringLiteral("--bounding-set=") + capabilities,
                                               QStringLiteral(TARVELIN_EXECUTABLE)} +
                                       arguments);
}

const QString database_file = QStringLiteral("data.db");
const QString name_file = QStringLiteral("settings/name_db.json");
const QString favourites_file = QStringLiteral("settings/list_favourites.json");
const QString history_file = QStringLiteral("settings/search_history.json");
const QString tabs_file = QStringLiteral("settings/tab_history.json");
const QString font_file = QStringLiteral("settings/font.json");
const QString site_file = QStringLiteral("settings/site.json");

// The three articles of the collection, as tab labels and as the program
// writes them into the tab history.
const QString first_path = QStringLiteral("Книга/Том первый/Глава первая");
const QString second_path = QStringLiteral("Книга/Том первый/Глава вторая");
const QString third_path = QStringLiteral("Книга/Том второй/Глава третья");
const QByteArray first_json =
    R"("\u041a\u043d\u0438\u0433\u0430/\u0422\u043e\u043c \u043f\u0435\u0440\u0432\u044b\u0439/\u0413\u043b\u0430\u0432\u0430 \u043f\u0435\u0440\u0432\u0430\u044f")";
const QByteArray second_json =
    R"("\u041a\u043d\u0438\u0433\u0430/\u0422\u043e\u043c \u043f\u0435\u0440\u0432\u044b\u0439/\u0413\u043b\u0430\u0432\u0430 \u0432\u0442\u043e\u0440\u0430\u044f")";
const QByteArray third_json =
    R"("\u041a\u043d\u0438\u0433\u0430/\u0422\u043e\u043c \u0432\u0442\u043e\u0440\u043e\u0439/\u0413\u043b\u0430\u0432\u0430 \u0442\u0440\u0435\u0442\u044c\u044f")";

// The reader's data as another editor might have left it: indented UTF-8,
// so that the program's rewrite at the exit shows in every file.
const QByteArray favourites_text = R"([
    ["Книга\nТом первый\nГлава первая", "Перечитать"],
    ["Книга\nТом второй\nГлава третья", "Цитата для доклада"]
]
)";
const QByteArray history_text = "[\n    \"мир\",\n    \"свет\"\n]\n";
const QByteArray tabs_text = R"([
    "Книга/Том первый/Глава первая",
    "Книга/Том второй/Глава третья",
    1
]
)";
const QByteArray font_text = "[\"DejaVu Sans\", 14.0, \"#ffffff\"]\n";
const QByteArray name_text = R"(["data", ".db"])";
const QByteArray site_text = R"({"site": ""})";

// The same data as the program writes it.
const QByteArray favourites_written =
    R"([["\u041a\u043d\u0438\u0433\u0430\n\u0422\u043e\u043c \u043f\u0435\u0440\u0432\u044b\u0439\n\u0413\u043b\u0430\u0432\u0430 \u043f\u0435\u0440\u0432\u0430\u044f", )"
    R"("\u041f\u0435\u0440\u0435\u0447\u0438\u0442\u0430\u0442\u044c"], )"
    R"(["\u041a\u043d\u0438\u0433\u0430\n\u0422\u043e\u043c \u0432\u0442\u043e\u0440\u043e\u0439\n\u0413\u043b\u0430\u0432\u0430 \u0442\u0440\u0435\u0442\u044c\u044f", )"
    R"("\u0426\u0438\u0442\u0430\u0442\u0430 \u0434\u043b\u044f \u0434\u043e\u043a\u043b\u0430\u0434\u0430"]])";
const QByteArray history_written = R"(["\u043c\u0438\u0440", "\u0441\u0432\u0435\u0442"])";
const QByteArray history_with_query = R"(["\u043c\u0438\u0440", "\u0441\u0432\u0435\u0442", "lumen"])";
const QByteArray tabs_written = "[" + first_json + ", " + third_json + ", 1]";
const QByteArray font_written = R"(["DejaVu Sans", 14, "#ffffff"])";
// What a run that starts without usable tab or font settings leaves.
const QByteArray new_tab_json = R"("\u041d\u043e\u0432\u0430\u044f \u0432\u043a\u043b\u0430\u0434\u043a\u0430")";
const QByteArray tabs_afresh = "[" + new_tab_json + ", 0]";
const QByteArray font_defaults = R"(["Times New Roman", 18, "#000000"])";

// A 1 × 1 PNG picture, for the icons and the splash.
const QByteArray picture =
    QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c"
                        "49444154789c63304898000001e40121ca6cd2320000000049454e44ae426082");

// The query that the rows damaging the database send: a word of the first
// article alone.
const QString query = QStringLiteral("lumen");

// The settings limit the program is given for the rows that try it, so that
// they need not write a gigabyte.
constexpr qint64 lowered_settings_limit = 16 * 1024 * 1024;

enum class Damage {
    Replace,    // `path` holds `bytes`
    Cut,        // `path` keeps its first `size` bytes, half of them when `size` is -1
    ZeroFill,   // `path` keeps its first `size` bytes and is zeros from there on
    Oversize,   // `path` is padded with blanks to one byte past lowered_settings_limit
    Folder,     // `path` becomes a folder holding a file of its own
    Remove,     // the folder `path` is gone
    Unwritable, // the folder `path` is read-only, for root as well
    // Done to the database while the program runs, from here on:
    DeleteRunning,
    OverwriteRunning, // `bytes` written over the start of the file, in place
    CutRunning,       // cut to `size` bytes in place
    RenameRunning,    // another collection renamed over it
    RewriteRunning,   // another collection of as many articles written over it, in place
};

bool while_running(Damage damage)
{
    return damage >= Damage::DeleteRunning;
}

// One expected difference between the run folder before the program ran
// and after it ended.
struct Change
{
    enum class Kind { File, Moved, Copied } kind;
    QString path;
    QByteArray bytes; // File: what `path` holds
    QString from;     // Moved, Copied: `path` holds what `from` held before the run
};

Change file(const QString &path, const QByteArray &bytes)
{
    return {Change::Kind::File, path, bytes, QString()};
}

// `from`, file or folder, was renamed to `from`.broken.
Change kept_broken(const QString &from)
{
    return {Change::Kind::Moved, from + QStringLiteral(".broken"), QByteArray(), from};
}

// A copy of `from` was kept as `from`.broken.
Change copied_broken(const QString &from)
{
    return {Change::Kind::Copied, from + QStringLiteral(".broken"), QByteArray(), from};
}

struct Fault
{
    Damage damage = Damage::Replace;
    QString path{};
    QByteArray bytes{};
    int size = -1;
    // The text of the box that shows before the main window, if any.
    QString start_box{};
    // The program ends after that box, without a window.
    bool refused = false;
    // The status-bar message once the window shows, if any.
    QString start_status{};
    // Database rows: SQLite's message for a read of the damaged file, empty
    // when the file can still be read.
    QString read_error{};
    // Database rows: the status-bar message of a random article that stays
    // an empty tab, empty when the drawn article opens.
    QString random_error{};
    // The files that the box at the exit names as not saved.
    QStringList exit_failures{};
    QList<Change> changes{};
    // Settings files that hold these bytes before the row's damage is done.
    QList<std::pair<QString, QByteArray>> also_replaced{};
};

} // namespace

Q_DECLARE_METATYPE(Fault)

namespace {

// The box before the window of a run without a usable site file, which
// takes the built-in site: none while the build names no site, else the
// connection error, as the run has no network.
QString built_in_site_box()
{
    return core::built_in_site_settings().site.isEmpty() ? QString() : core::connection_error_text();
}

QString kept_message(const QString &path)
{
    return QStringLiteral("Поврежденный файл настроек сохранен как ") + path + QStringLiteral(".broken");
}

// Every file and folder below `root`: a file by its bytes, a folder by a marker.
using Tree = QMap<QString, QByteArray>;
const QByteArray folder_entry = "<folder>";

Tree snapshot(const QString &root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(root).relativeFilePath(path),
                    it.fileInfo().isDir() ? folder_entry : fixture::file_bytes(path));
    }
    return tree;
}

bool below(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

void apply(const Change &change, const Tree &before, Tree &expected)
{
    switch (change.kind) {
    case Change::Kind::File:
        expected.insert(change.path, change.bytes);
        break;
    case Change::Kind::Moved:
    case Change::Kind::Copied:
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (below(it.key(), change.from)) {
                if (change.kind == Change::Kind::Moved) {
                    expected.remove(it.key());
                }
                expected.insert(change.path + it.key().mid(change.from.size()), it.value());
            }
        }
        break;
    }
}

QString shown(const QByteArray &bytes)
{
    if (bytes.size() > 300) {
        return QStringLiteral("%1 bytes beginning %2").arg(bytes.size()).arg(QString::fromUtf8(bytes.left(60)));
    }
    return QString::fromUtf8(bytes);
}

QString differences(const Tree &expected, const Tree &actual)
{
    QStringList lines;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!actual.contains(it.key())) {
            lines << QStringLiteral("missing: ") + it.key();
        } else if (actual.value(it.key()) != it.value()) {
            lines << QStringLiteral("differs: ") + it.key() + QStringLiteral("\n  expected ") + shown(it.value()) +
                         QStringLiteral("\n  actual   ") + shown(actual.value(it.key()));
        }
    }
    for (auto it = actual.begin(); it != actual.end(); ++it) {
        if (!expected.contains(it.key())) {
            lines << QStringLiteral("unexpected: ") + it.key();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void drop_below(Tree &tree, const QString &folder)
{
    tree.removeIf([&folder](const auto &entry) { return below(entry.key(), folder); });
}

// A run folder with real reader data in every settings file.
void write_run_folder(const QString &run)
{
    for (const char *folder : {"settings", "saved_files", "icons", "images/logo_screen"}) {
        QDir(run).mkpath(QString::fromLatin1(folder));
    }
    fixture::write_collection(run + QLatin1Char('/') + database_file,
                              {{QStringLiteral("t1"),
                                {fixture::article("Книга", "Том первый", "Глава первая", "<p>Мир и свет: lumen</p>"),
                                 fixture::article("Книга", "Том первый", "Глава вторая", "<p>Текст</p>"),
                                 fixture::article("Книга", "Том второй", "Глава третья", "<p>Слово</p>")},
                                {}}});
    const QList<std::pair<QString, QByteArray>> files{
        {name_file, name_text},
        {site_file, site_text},
        {favourites_file, favourites_text},
        {history_file, history_text},
        {tabs_file, tabs_text},
        {font_file, font_text},
        {QStringLiteral("icons/logo.ico"), picture},
        {QStringLiteral("icons/magnifier.png"), picture},
        {QStringLiteral("images/logo_screen/logo_1.png"), picture},
    };
    for (const auto &[path, bytes] : files) {
        fixture::write_file(run + QLatin1Char('/') + path, bytes);
    }
}

QByteArray garbage(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 37 + 11) & 0xff);
    }
    return bytes;
}

// Damages the file or folder at `target` before the program starts.
void damage_before_start(const Fault &fault, const QString &target)
{
    const QByteArray original = fixture::file_bytes(target);
    switch (fault.damage) {
    case Damage::Replace:
        QVERIFY(fixture::write_file(target, fault.bytes));
        break;
    case Damage::Cut:
        QVERIFY(fixture::write_file(target, original.left(fault.size < 0 ? original.size() / 2 : fault.size)));
        break;
    case Damage::ZeroFill:
        QVERIFY(
            fixture::write_file(target, original.left(fault.size) + QByteArray(original.size() - fault.size, '\0')));
        break;
    case Damage::Oversize:
        QVERIFY(fixture::write_file(target, original + QByteArray(lowered_settings_limit + 1 - original.size(), ' ')));
        break;
    case Damage::Folder:
        QVERIFY(QFile::remove(target));
        QVERIFY(QDir().mkdir(target));
        QVERIFY(fixture::write_file(target + QStringLiteral("/notes.txt"), "the reader's own notes"));
        break;
    case Damage::Remove:
        QVERIFY(QDir(target).removeRecursively());
        break;
    case Damage::Unwritable:
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
        break;
    default:
        break;
    }
}

// Damages the database at `target` while the program has it open; a
// replacement is written in `spare_folder` first.
void damage_while_running(const Fault &fault, const QString &target, const QString &spare_folder)
{
    switch (fault.damage) {
    case Damage::DeleteRunning:
        QVERIFY(QFile::remove(target));
        break;
    case Damage::OverwriteRunning: {
        QFile database(target);
        QVERIFY(database.open(QIODevice::ReadWrite));
        QCOMPARE(database.write(fault.bytes), fault.bytes.size());
        break;
    }
    case Damage::CutRunning:
        QVERIFY(QFile::resize(target, fault.size));
        break;
    case Damage::RenameRunning: {
        const QString other = spare_folder + QStringLiteral("/other.db");
        fixture::write_collection(
            other, {{QStringLiteral("t1"), {fixture::article("Другая книга", "Том", "Глава", "<p>lumen</p>")}, {}}});
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(target).constData()), 0);
        break;
    }
    case Damage::RewriteRunning: {
        const QString other = spare_folder + QStringLiteral("/other.db");
        fixture::write_collection(other, {{QStringLiteral("t1"),
                                           {fixture::article("Другая книга", "Том", "Глава 1", "<p>lumen</p>"),
                                            fixture::article("Другая книга", "Том", "Глава 2", "<p>два</p>"),
                                            fixture::article("Другая книга", "Том", "Глава 3", "<p>три</p>")},
                                           {}}});
        // A change counter of its own, as a later write of a database leaves.
        fixture::execute(other, QStringLiteral("PRAGMA user_version = 7"));
        QVERIFY(fixture::write_file(target, fixture::file_bytes(other)));
        break;
    }
    default:
        break;
    }
}

// What the run folder must hold at the end: `before`, the exit's rewrite of
// every settings file it could write, and the row's own changes. A row that
// damages the database while the program runs left it as `database_after`
// and a third tab labelled `drawn` by the random article.
Tree expected_run_folder(const Fault &fault, const Tree &before, const QByteArray &database_after, const QString &drawn)
{
    Tree expected = before;
    if (!fault.refused) {
        const QList<std::pair<QString, QByteArray>> rewritten{{tabs_file, tabs_written},
                                                              {history_file, history_written},
                                                              {favourites_file, favourites_written},
                                                              {font_file, font_written}};
        for (const auto &[path, bytes] : rewritten) {
            if (!fault.exit_failures.contains(path)) {
                expected.insert(path, bytes);
            }
        }
        drop_below(expected, QStringLiteral(".config"));
    }
    for (const Change &change : fault.changes) {
        apply(change, before, expected);
    }
    if (while_running(fault.damage)) {
        // The database is exactly what the damage left: the program never writes it.
        if (fault.damage == Damage::DeleteRunning) {
            expected.remove(database_file);
        } else {
            expected.insert(database_file, database_after);
        }
        const QList<std::pair<QString, QByteArray>> paths{{first_path, first_json},
                                                          {second_path, second_json},
                                                          {third_path, third_json},
                                                          {core::new_tab_label, new_tab_json}};
        for (const auto &[path, json] : paths) {
            if (path == drawn) {
                expected.insert(tabs_file, "[" + first_json + ", " + third_json + ", " + json + ", 2]");
            }
        }
    }
    return expected;
}

using Objects = QList<std::pair<QString, QString>>;

QStringList names(const Objects &objects, const QString &role)
{
    QStringList found;
    for (const auto &[object_role, name] : objects) {
        if (object_role == role) {
            found << name;
        }
    }
    return found;
}

} // namespace

// Each row damages one file or folder of a run folder full of reader data,
// runs the real program on it, and checks that the program starts or
// refuses as it should, survives, and that nothing the reader had is lost.
class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void faults_data();
    void faults();
    void hostile_files_data();
    void hostile_files();

    // One copy of the program per run folder, and what a run that was
    // killed left in the settings folder.
    void second_copy_refused();
    void left_in_settings_data();
    void left_in_settings();

    // Full disks and large settings files.
    void full_disk_data();
    void full_disk();
    void large_favourites();

private:
    void start_in_folder(QProcess &program, const QString &run, const QString &base) const;
    bool wait_for_objects(qint64 pid, const std::function<bool(const Objects &)> &ready, Objects *objects) const;
    bool answer_box(const QString &text) const;
    // The start-up box the row expects, answered; a refused start must show
    // no main window beside it.
    void answer_start_box(const QString &text, bool refused) const;
    bool visible(const QString &title) const;
    bool close_main_window(QProcess &program) const;
    void clear_status_bar() const;
    void read_damaged_database(qint64 pid, const Fault &fault, QString *drawn) const;
    void start_program(QProcess &program, const QString &run, const QString &errors_file) const;

    DesktopSession m_desktop;
};

void TestFaults::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
    // Qt's own button texts as the program shows them: from the same
    // translation, or English where neither finds one.
    core::install_qt_translation(*QCoreApplication::instance());
}

void TestFaults::faults_data()
{
    QTest::addColumn<Fault>("fault");
    auto add = [](const QString &tag, const Fault &fault) { QTest::newRow(tag.toUtf8().constData()) << fault; };

    // The files the exit writes, in its order, which its box keeps.
    const QStringList all_written{tabs_file, history_file, favourites_file, font_file};
    add(QStringLiteral("settings folder missing"),
        {.damage = Damage::Remove,
         .path = QStringLiteral("settings"),
         // Without settings/site.json the update check takes the built-in site.
         .start_box = built_in_site_box(),
         .exit_failures = all_written});
    add(QStringLiteral("settings folder unwritable"),
        {.damage = Damage::Unwritable, .path = QStringLiteral("settings"), .exit_failures = all_written});

    // A settings file replaced by a folder; the folder's own file must survive.
    add(QStringLiteral("settings/tab_history.json is a folder"),
        {.damage = Damage::Folder, .path = tabs_file, .exit_failures = {tabs_file}});
    add(QStringLiteral("settings/search_history.json is a folder"),
        {.damage = Damage::Folder,
         .path = history_file,
         .start_status = kept_message(history_file),
         .changes = {kept_broken(history_file), file(history_file, "[]")}});
    add(QStringLiteral("settings/list_favourites.json is a folder"),
        {.damage = Damage::Folder,
         .path = favourites_file,
         .start_status = kept_message(favourites_file),
         .changes = {kept_broken(favourites_file), file(favourites_file, "[]")}});
    add(QStringLiteral("settings/font.json is a folder"),
        {.damage = Damage::Folder, .path = font_file, .exit_failures = {font_file}});

    // Each settings file unreadable in five ways; what becomes of it is the
    // same for all five.
    struct Unreadable
    {
        QString path;
        QByteArray wrong_type;
        Fault outcome;
    };
    const QList<Unreadable> files{
        {name_file,
         R"({"name": "data.db"})",
         {.start_box = core::startup_failure_text(name_file, QStringLiteral("не является списком строк JSON")),
          .refused = true}},
        {favourites_file,
         R"({"Книга\nТом первый\nГлава первая": "Перечитать"})",
         {.start_status = kept_message(favourites_file),
          .changes = {kept_broken(favourites_file), file(favourites_file, "[]")}}},
        {history_file,
         R"({"1": "мир", "2": "свет"})",
         {.start_status = kept_message(history_file),
          .changes = {kept_broken(history_file), file(history_file, "[]")}}},
        {tabs_file,
         R"({"tabs": ["Книга/Том первый/Глава первая"], "active": 0})",
         {.changes = {file(tabs_file, tabs_afresh)}}},
        {font_file,
         R"({"family": "DejaVu Sans", "size": 14, "marker": "#ffffff"})",
         {.changes = {file(font_file, font_defaults)}}},
        // Not the file that turns the update check off: the built-in site is taken.
        {site_file, R"(["site", ""])", {.start_box = built_in_site_box()}},
    };
    for (const Unreadable &unreadable : files) {
        const std::pair<QString, std::pair<Damage, QByteArray>> kinds[] = {
            {QStringLiteral("empty"), {Damage::Replace, QByteArray("")}},
            {QStringLiteral("cut in the middle"), {Damage::Cut, QByteArray()}},
            {QStringLiteral("not JSON"), {Damage::Replace, QByteArray("[settings]\nfont=DejaVu Sans\n")}},
            {QStringLiteral("of the wrong JSON type"), {Damage::Replace, unreadable.wrong_type}},
            {QStringLiteral("16 MiB and a byte"), {Damage::Oversize, QByteArray()}},
        };
        for (const auto &[kind, damage] : kinds) {
            Fault fault = unreadable.outcome;
            fault.damage = damage.first;
            fault.path = unreadable.path;
            fault.bytes = damage.second;
            add(unreadable.path + QLatin1Char(' ') + kind, fault);
        }
    }

    // Lists with one element of the wrong kind: the good entries are used and
    // written back, a copy keeps the whole file.
    add(QStringLiteral("settings/list_favourites.json with an element that is no pair"),
        {.damage = Damage::Replace,
         .path = favourites_file,
         .bytes = R"([["Книга\nТом первый\nГлава первая", "Перечитать"], 7,
                      ["Книга\nТом второй\nГлава третья", "Цитата для доклада"]])",
         .start_status = kept_message(favourites_file),
         .changes = {copied_broken(favourites_file)}});
    add(QStringLiteral("settings/search_history.json with an element that is no text"),
        {.damage = Damage::Replace,
         .path = history_file,
         .bytes = R"(["мир", 42, "свет"])",
         .start_status = kept_message(history_file),
         .changes = {copied_broken(history_file)}});

    // The database damaged before the start: the start refuses it.
    const QString unusable_database =
        core::startup_failure_text(database_file, QStringLiteral("не открывается как база данных SQLite"),
                                   QStringLiteral("database disk image is malformed"));
    add(QStringLiteral("data.db cut to its header"), {.damage = Damage::Cut,
                                                      .path = database_file,
                                                      .size = 100,
                                                      .start_box = core::missing_database_text(),
                                                      .refused = true});
    add(QStringLiteral("data.db cut inside its first page"),
        {.damage = Damage::Cut, .path = database_file, .size = 1000, .start_box = unusable_database, .refused = true});
    add(QStringLiteral("data.db zero-filled after its header"), {.damage = Damage::ZeroFill,
                                                                 .path = database_file,
                                                                 .size = 100,
                                                                 .start_box = unusable_database,
                                                                 .refused = true});

    // The database damaged while the program runs. An open file that is
    // deleted or renamed over stays readable through the connection. The
    // random article reads nothing from the file: the full collection comes
    // back from memory, and the drawn article's content from the copy made
    // at the start.
    const QList<Change> searched{file(history_file, history_with_query)};
    add(QStringLiteral("data.db deleted while the program runs"),
        {.damage = Damage::DeleteRunning, .path = database_file, .changes = searched});
    add(QStringLiteral("data.db overwritten with garbage while the program runs"),
        {.damage = Damage::OverwriteRunning,
         .path = database_file,
         .bytes = garbage(4096),
         .read_error = QStringLiteral("file is not a database"),
         .changes = searched});
    add(QStringLiteral("data.db cut to its first page while the program runs"),
        {.damage = Damage::CutRunning,
         .path = database_file,
         .size = 4096,
         .read_error = QStringLiteral("database disk image is malformed"),
         .changes = searched});
    add(QStringLiteral("data.db emptied while the program runs"),
        {.damage = Damage::CutRunning,
         .path = database_file,
         .size = 0,
         .read_error = QStringLiteral("data.db не содержит ни одной таблицы"),
         .changes = searched});
    add(QStringLiteral("data.db replaced by rename while the program runs"),
        {.damage = Damage::RenameRunning, .path = database_file, .changes = searched});
    // The reload reads the other collection's headings; no page puts the
    // start's content under them.
    add(QStringLiteral("data.db overwritten with another collection of as many articles while the program runs"),
        {.damage = Damage::RewriteRunning,
         .path = database_file,
         .random_error = core::changed_database_text,
         .changes = searched});

    add(QStringLiteral("icons folder missing"), {.damage = Damage::Remove, .path = QStringLiteral("icons")});
    add(QStringLiteral("splash pictures folder missing"),
        {.damage = Damage::Remove, .path = QStringLiteral("images/logo_screen")});

    // Files the exit leaves unwritten for a reason of the program's own are
    // named in its box all the same: here an unusable favourites file that
    // the read-only folder keeps the program from setting aside, and so from
    // overwriting.
    add(QStringLiteral("settings folder unwritable, settings/list_favourites.json not JSON"),
        {.damage = Damage::Unwritable,
         .path = QStringLiteral("settings"),
         .exit_failures = all_written,
         .also_replaced = {{favourites_file, "[settings]\nfont=DejaVu Sans\n"}}});
}

void TestFaults::faults()
{
    QFETCH(Fault, fault);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString run = base.filePath(QStringLiteral("run"));
    write_run_folder(run);
    const QString target = run + QLatin1Char('/') + fault.path;

    for (const auto &[path, bytes] : fault.also_replaced) {
        QVERIFY(fixture::write_file(run + QLatin1Char('/') + path, bytes));
    }
    damage_before_start(fault, target);
    if (QTest::currentTestFailed()) {
        return;
    }
    const auto writable_again = qScopeGuard([&] {
        if (fault.damage == Damage::Unwritable) {
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    });
    const Tree before = snapshot(run);

    QProcess program;
    program.setWorkingDirectory(run);
    QProcessEnvironment environment = m_desktop.program_environment(run);
    if (fault.damage == Damage::Oversize) {
        environment.insert(QStringLiteral("TARVELIN_SETTINGS_LIMIT"), QString::number(lowered_settings_limit));
    }
    program.setProcessEnvironment(environment);
    const QString errors_file = base.filePath(QStringLiteral("stderr.txt"));
    program.setStandardOutputFile(base.filePath(QStringLiteral("stdout.txt")));
    program.setStandardErrorFile(errors_file);
    const QStringList arguments{QStringLiteral("-platform"), QStringLiteral("xcb")};
    // Rows without a site file take the built-in site; with no network, a
    // check that asks it fails at once and the test stays off the network.
    QStringList command = DesktopSession::offline(QStringLiteral(TARVELIN_EXECUTABLE), arguments);
    if (fault.damage == Damage::Unwritable) {
        command = offline_without_root_rights(arguments);
    }
    program.start(command.takeFirst(), command);
    QVERIFY(program.waitForStarted());
    const auto stop = kill_at_end(program);

    if (!fault.start_box.isEmpty()) {
        answer_start_box(fault.start_box, fault.refused);
        if (QTest::currentTestFailed()) {
            return;
        }
    }

    QByteArray database_after;
    QString drawn;
    if (!fault.refused) {
        QVERIFY(!m_desktop.wait_for_window(main_title).isEmpty());
        if (!fault.start_status.isEmpty()) {
            QVERIFY2(m_desktop.find(QStringLiteral("status bar"), fault.start_status),
                     qPrintable(QStringLiteral("no status message ") + fault.start_status));
        }
        if (while_running(fault.damage)) {
            // Everything the program read at the start is in memory before the file is touched.
            QVERIFY(m_desktop.find(QStringLiteral("page tab"), third_path));
            damage_while_running(fault, target, base.path());
            if (QTest::currentTestFailed()) {
                return;
            }
            database_after = fixture::file_bytes(target);
            read_damaged_database(program.processId(), fault, &drawn);
            if (QTest::currentTestFailed()) {
                return;
            }
        }

        QVERIFY2(close_main_window(program), "the program did not react to the close request");
        if (!fault.exit_failures.isEmpty()) {
            QVERIFY(!m_desktop.wait_for_window(core::error_box_title).isEmpty());
            QVERIFY(answer_box(core::save_failure_text(fault.exit_failures)));
        }
    }

    if (program.state() != QProcess::NotRunning && !program.waitForFinished(60000)) {
        QStringList shown;
        for (const auto &[role, name] : m_desktop.shown_objects(program.processId())) {
            shown << role + QStringLiteral(": ") + name;
        }
        QFAIL(qPrintable(QStringLiteral("the program did not end; it shows\n") + shown.join(QLatin1Char('\n'))));
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray errors = fixture::file_bytes(errors_file);
    QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error:"), errors.constData());

    // The run folder: what was there before, with the program's writes and
    // nothing else.
    Tree actual = snapshot(run);
    if (!fault.refused) {
        // The window geometry, in the platform settings store.
        drop_below(actual, QStringLiteral(".config"));
    }
    const Tree expected = expected_run_folder(fault, before, database_after, drawn);
    const QString difference = differences(expected, actual);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Hostile files: devices and pipes where the program reads a file by name,
// and collections in forms that an ordinary database file does not take.
namespace {

enum class Collection {
    Usual,       // the three articles in table t1
    Wal,         // the same in WAL mode
    WalReadOnly, // the same in WAL mode, in a read-only folder of its own
    ShadowNames, // tables named like the search table's shadow tables
};

struct Hostile
{
    Collection collection = Collection::Usual;
    // The third article's content, the active tab's, when not the usual one.
    QString third_content{};
    // Paths made named pipes before the start.
    QStringList pipes{};
    QString start_box{};
    bool refused = false;
    // Send the query and check its one hit.
    bool search = false;
    QList<Change> changes{};
};

const QString read_only_collection = QStringLiteral("collection");

// Like snapshot, but a named pipe is recorded by a marker, never opened.
Tree snapshot_with_pipes(const QString &root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        tree.insert(QDir(root).relativeFilePath(path), info.isDir()    ? folder_entry
                                                       : info.isFile() ? fixture::file_bytes(path)
                                                                       : QByteArray("<pipe>"));
    }
    return tree;
}

void write_hostile_collection(const Hostile &hostile, const QString &run)
{
    const QString path = run + QLatin1Char('/') + database_file;
    std::vector<fixture::Article> articles{
        fixture::article("Книга", "Том первый", "Глава первая", "<p>Мир и свет: lumen</p>"),
        fixture::article("Книга", "Том первый", "Глава вторая", "<p>Текст</p>"),
        fixture::article("Книга", "Том второй", "Глава третья", "<p>Слово</p>")};
    if (!hostile.third_content.isEmpty()) {
        articles[2].content = hostile.third_content;
    }
    QVERIFY(QFile::remove(path));
    if (hostile.collection == Collection::ShadowNames) {
        // In name order: the first two articles, then the third.
        fixture::write_collection(path, {{QStringLiteral("temptablefts_config"), {articles[0], articles[1]}, {}},
                                         {QStringLiteral("temptablefts_content"), {articles[2]}, {}}});
        return;
    }
    fixture::write_collection(path, {{QStringLiteral("t1"), articles, {}}});
    if (hostile.collection == Collection::Usual) {
        return;
    }
    fixture::execute(path, QStringLiteral("PRAGMA journal_mode = WAL"));
    QVERIFY(core::database_in_wal_mode(path));
    if (hostile.collection == Collection::WalReadOnly) {
        const QString folder = run + QLatin1Char('/') + read_only_collection;
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::rename(path, folder + QLatin1Char('/') + database_file));
        QVERIFY(fixture::write_file(run + QLatin1Char('/') + name_file, R"(["collection/", "data.db"])"));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
    }
}

} // namespace

Q_DECLARE_METATYPE(Hostile)

void TestFaults::hostile_files_data()
{
    QTest::addColumn<Hostile>("hostile");
    auto add = [](const char *tag, const Hostile &hostile) { QTest::newRow(tag) << hostile; };

    // Pictures the active tab's article names: a device that never ends and
    // a pipe that never opens. The tab comes back at every start.
    add("an article showing /dev/zero restored from the tab history",
        {.third_content = QStringLiteral("<p>Слово</p><img src=\"file:///dev/zero\"><img src=\"/dev/zero\">")});
    add("an article showing a named pipe restored from the tab history",
        {.third_content = QStringLiteral(R"(<p>Слово</p><img src="pipe.png"><img src="file:pipe.png">)"),
         .pipes = {QStringLiteral("pipe.png")}});

    // Named pipes where the start reads a file.
    add("data.db is a named pipe",
        {.pipes = {database_file}, .start_box = core::missing_database_text(), .refused = true});
    add("settings/font.json is a named pipe", {.pipes = {font_file}, .changes = {file(font_file, font_defaults)}});
    add("icons/logo.ico is a named pipe", {.pipes = {QStringLiteral("icons/logo.ico")}});
    add("icons/magnifier.png is a named pipe", {.pipes = {QStringLiteral("icons/magnifier.png")}});
    add("a splash picture is a named pipe", {.pipes = {QStringLiteral("images/logo_screen/logo_1.png")}});

    // The collection is read and its folder left as it was: no -wal or -shm
    // file beside it.
    add("WAL-mode collection",
        {.collection = Collection::Wal, .search = true, .changes = {file(history_file, history_with_query)}});
    add("WAL-mode collection in a read-only folder",
        {.collection = Collection::WalReadOnly, .search = true, .changes = {file(history_file, history_with_query)}});
    add("collection tables named temptablefts_config and temptablefts_content",
        {.collection = Collection::ShadowNames, .search = true, .changes = {file(history_file, history_with_query)}});
}

void TestFaults::hostile_files()
{
    QFETCH(Hostile, hostile);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString run = base.filePath(QStringLiteral("run"));
    write_run_folder(run);
    write_hostile_collection(hostile, run);
    if (QTest::currentTestFailed()) {
        return;
    }
    const auto writable_again = qScopeGuard([&] {
        QFile::setPermissions(run + QLatin1Char('/') + read_only_collection,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    std::vector<std::unique_ptr<WatchedFifo>> pipes;
    for (const QString &path : hostile.pipes) {
        const QString target = run + QLatin1Char('/') + path;
        QVERIFY(!QFileInfo::exists(target) || QFile::remove(target));
        pipes.push_back(std::make_unique<WatchedFifo>(target));
        QVERIFY(pipes.back()->created());
    }
    const Tree before = snapshot_with_pipes(run);

    QProcess program;
    program.setWorkingDirectory(run);
    program.setProcessEnvironment(m_desktop.program_environment(run));
    const QString errors_file = base.filePath(QStringLiteral("stderr.txt"));
    program.setStandardOutputFile(base.filePath(QStringLiteral("stdout.txt")));
    program.setStandardErrorFile(errors_file);
    const QStringList arguments{QStringLiteral("-platform"), QStringLiteral("xcb")};
    QStringList command = offline_without_root_rights(arguments);
    program.start(command.takeFirst(), command);
    QVERIFY(program.waitForStarted());
    const auto stop = kill_at_end(program);

    if (!hostile.start_box.isEmpty()) {
        answer_start_box(hostile.start_box, hostile.refused);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    if (!hostile.refused) {
        QVERIFY2(!m_desktop.wait_for_window(main_title).isEmpty(), "the window did not show");
        QVERIFY(m_desktop.find(QStringLiteral("page tab"), first_path));
        QVERIFY(m_desktop.find(QStringLiteral("page tab"), third_path));
        if (hostile.search) {
            QVERIFY(m_desktop.click(QStringLiteral("text"), QStringLiteral("Поисковый запрос")));
            m_desktop.type(query);
            m_desktop.key(QStringLiteral("Return"));
            QVERIFY(m_desktop.find(QStringLiteral("progress bar"), QStringLiteral("Найдено статей:   1")));
        }
        QVERIFY2(close_main_window(program), "the program did not react to the close request");
    }
    if (program.state() != QProcess::NotRunning && !program.waitForFinished(30000)) {
        QFAIL("the program did not end");
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray errors = fixture::file_bytes(errors_file);
    QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error:"), errors.constData());
    for (size_t i = 0; i < pipes.size(); ++i) {
        QVERIFY2(!pipes[i]->was_opened(), qPrintable(hostile.pipes[qsizetype(i)] + QStringLiteral(" was opened")));
    }

    Tree actual = snapshot_with_pipes(run);
    Fault outcome;
    outcome.refused = hostile.refused;
    outcome.changes = hostile.changes;
    if (!hostile.refused) {
        drop_below(actual, QStringLiteral(".config"));
    }
    const Tree expected = expected_run_folder(outcome, before, QByteArray(), QString());
    const QString difference = differences(expected, actual);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

bool TestFaults::wait_for_objects(qint64 pid, const std::function<bool(const Objects &)> &ready, Objects *objects) const
{
    QElapsedTimer timer;
    timer.start();
    do {
        *objects = m_desktop.shown_objects(pid);
        if (ready(*objects)) {
            return true;
        }
    } while (timer.elapsed() < 60000);
    return false;
}

bool TestFaults::visible(const QString &title) const
{
    return !m_desktop
                .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QLatin1Char('^') + title + QLatin1Char('$')})
                .isEmpty();
}

// Closes the main window as a window manager does and waits until the
// program reacts: the window goes, a box shows, or the program ends.
bool TestFaults::close_main_window(QProcess &program) const
{
    if (!m_desktop.close_window(main_title)) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        if (program.state() == QProcess::NotRunning || program.waitForFinished(100) || visible(core::error_box_title) ||
            !visible(main_title)) {
            return true;
        }
    }
    return false;
}

// Checks that the box on screen says `text` and answers it with Return.
void TestFaults::answer_start_box(const QString &text, bool refused) const
{
    QVERIFY(!m_desktop.wait_for_window(core::error_box_title).isEmpty());
    if (refused) {
        QVERIFY(!visible(main_title));
    }
    QVERIFY(answer_box(text));
}

bool TestFaults::answer_box(const QString &text) const
{
    if (!m_desktop.find(QStringLiteral("label"), text)) {
        qWarning("the box does not say: %s", qPrintable(text));
        return false;
    }
    return m_desktop.key_in_window(core::error_box_title, QStringLiteral("Return")) &&
           m_desktop.wait_until_gone(core::error_box_title);
}

// Opening a menu shows its empty status tip in place of any message, so that
// the next message is known to come from the next command.
void TestFaults::clear_status_bar() const
{
    QVERIFY(m_desktop.click(QStringLiteral("menu item"), QStringLiteral("Файл")));
    m_desktop.key(QStringLiteral("Escape Escape"));
    QVERIFY(m_desktop.find(QStringLiteral("status bar"), QString()));
}

// Sends a search, reloads the collection and opens a random article on a
// damaged database. `drawn` is the label of the random article's tab.
void TestFaults::read_damaged_database(qint64 pid, const Fault &fault, QString *drawn) const
{
    // The search asks the full-text table the connection built at the start,
    // not the file.
    QVERIFY(m_desktop.click(QStringLiteral("text"), QStringLiteral("Поисковый запрос")));
    QVERIFY(m_desktop.type(query));
    m_desktop.key(QStringLiteral("Return"));
    QVERIFY(m_desktop.find(QStringLiteral("progress bar"), QStringLiteral("Найдено статей:   1")));

    const QString error = QStringLiteral("Ошибка чтения базы данных: ") + fault.read_error;
    clear_status_bar();
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Перегрузить базу данных")));
    if (fault.read_error.isEmpty()) {
        QVERIFY(m_desktop.find(QStringLiteral("progress bar"), QStringLiteral("Загружено статей:   3")));
    } else {
        QVERIFY2(m_desktop.find(QStringLiteral("status bar"), error), qPrintable(QStringLiteral("no ") + error));
    }

    clear_status_bar();
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Открыть случайную статью в новой вкладке")));
    if (!fault.random_error.isEmpty()) {
        QVERIFY2(m_desktop.find(QStringLiteral("status bar"), fault.random_error),
                 qPrintable(QStringLiteral("no ") + fault.random_error));
    }
    Objects objects;
    QVERIFY(wait_for_objects(
        pid, [](const Objects &shown) { return names(shown, QStringLiteral("page tab")).size() == 3; }, &objects));
    *drawn = names(objects, QStringLiteral("page tab")).at(2);
    if (fault.random_error.isEmpty()) {
        // Drawn from the collection the program opened, not from the file now
        // under its name.
        QVERIFY2(QStringList({first_path, second_path, third_path}).contains(*drawn), qPrintable(*drawn));
    } else {
        QCOMPARE(*drawn, core::new_tab_label);
    }
    // The tabs read before the damage are still there; the tree shows the
    // collection read before it, or the other one that the reload read.
    QCOMPARE(names(objects, QStringLiteral("page tab")).mid(0, 2), QStringList({first_path, third_path}));
    const QString top =
        fault.damage == Damage::RewriteRunning ? QStringLiteral("Другая книга") : QStringLiteral("Книга");
    QVERIFY(names(objects, QStringLiteral("table cell")).contains(top));
}

namespace {

const QString lock_file = QStringLiteral("settings/.lock");

} // namespace

void TestFaults::start_program(QProcess &program, const QString &run, const QString &errors_file) const
{
    program.setWorkingDirectory(run);
    program.setProcessEnvironment(m_desktop.program_environment(run));
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(errors_file);
    QStringList command = DesktopSession::offline(QStringLiteral(TARVELIN_EXECUTABLE),
                                                  {QStringLiteral("-platform"), QStringLiteral("xcb")});
    program.start(command.takeFirst(), command);
    QVERIFY(program.waitForStarted());
}

// A second start in the folder of a running copy says so and ends, having
// written nothing; the first copy's exit then writes as usual.
void TestFaults::second_copy_refused()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString run = base.filePath(QStringLiteral("run"));
    write_run_folder(run);
    const Tree before = snapshot(run);

    QProcess first;
    start_program(first, run, base.filePath(QStringLiteral("first.txt")));
    QProcess second;
    const auto stop = qScopeGuard([&first, &second] {
        for (QProcess *program : {&first, &second}) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished();
            }
        }
    });
    QVERIFY(!m_desktop.wait_for_window(main_title).isEmpty());
    const Tree running = snapshot(run);

    start_program(second, run, base.filePath(QStringLiteral("second.txt")));
    const QByteArray box = m_desktop.wait_for_window(core::error_box_title);
    QVERIFY(!box.isEmpty());
    QCOMPARE(m_desktop.xdotool({QStringLiteral("getwindowpid"), QString::fromLatin1(box)}),
             QByteArray::number(second.processId()));
    Objects objects;
    QVERIFY(wait_for_objects(
        second.processId(), [](const Objects &shown) { return !names(shown, QStringLiteral("push button")).isEmpty(); },
        &objects));
    QCOMPARE(names(objects, QStringLiteral("push button")),
             QStringList({QCoreApplication::translate("QPlatformTheme", "OK")}));
    QVERIFY(!names(objects, QStringLiteral("frame")).contains(main_title));
    QVERIFY(answer_box(core::already_running_text()));
    QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QString difference = differences(running, snapshot(run));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(visible(main_title));
    QVERIFY2(close_main_window(first), "the program did not react to the close request");
    QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(30000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    Tree actual = snapshot(run);
    drop_below(actual, QStringLiteral(".config"));
    const QString written = differences(expected_run_folder(Fault{}, before, {}, {}), actual);
    QVERIFY2(written.isEmpty(), qPrintable(written));
}

void TestFaults::left_in_settings_data()
{
    QTest::addColumn<Tree>("files");
    QTest::addColumn<QStringList>("removed");

    // The lock of a run that was killed is taken over and goes at the exit.
    QTest::newRow("settings/.lock of a process that has ended")
        << Tree{{lock_file, fixture::lock_file_bytes(fixture::ended_process_id(), "Tarvelin")}}
        << QStringList{lock_file};
    QTest::newRow("settings/.lock naming a process id now another program's")
        << Tree{{lock_file, fixture::lock_file_bytes(QCoreApplication::applicationPid(), "Tarvelin")}}
        << QStringList{lock_file};
    QTest::newRow("settings/.lock cut short before its content") << Tree{{lock_file, ""}} << QStringList{lock_file};

    // Saves cut short leave QSaveFile's temporary files; kept copies of
    // broken files and the reader's own files stay.
    const QString history_save = history_file + QStringLiteral(".AbC123");
    const QString favourites_save = favourites_file + QStringLiteral(".uEaWoB");
    QTest::newRow("interrupted saves beside kept copies and the reader's files")
        << Tree{{history_save, R"(["\u043c\u0438)"},
                {favourites_save, ""},
                {history_file + QStringLiteral(".broken"), "[\"мир\", "},
                {history_file + QStringLiteral(".broken-2"), "{}"},
                {QStringLiteral("settings/notes.txt.AbC123"), "the reader's notes"},
                {history_file + QStringLiteral(".AbC12"), "five characters"}}
        << QStringList{history_save, favourites_save};
    QTest::newRow("an interrupted save beside a stale lock")
        << Tree{{lock_file, fixture::lock_file_bytes(fixture::ended_process_id(), "Tarvelin")}, {history_save, "["}}
        << QStringList{lock_file, history_save};
}

void TestFaults::left_in_settings()
{
    QFETCH(Tree, files);
    QFETCH(QStringList, removed);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString run = base.filePath(QStringLiteral("run"));
    write_run_folder(run);
    for (auto it = files.begin(); it != files.end(); ++it) {
        QVERIFY(fixture::write_file(run + QLatin1Char('/') + it.key(), it.value()));
    }
    const Tree before = snapshot(run);

    QProcess program;
    start_program(program, run, base.filePath(QStringLiteral("stderr.txt")));
    const auto stop = kill_at_end(program);
    QVERIFY(!m_desktop.wait_for_window(main_title).isEmpty());
    QVERIFY2(close_main_window(program), "the program did not react to the close request");
    QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    Tree expected = expected_run_folder(Fault{}, before, {}, {});
    for (const QString &path : removed) {
        expected.remove(path);
    }
    Tree actual = snapshot(run);
    drop_below(actual, QStringLiteral(".config"));
    const QString difference = differences(expected, actual);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// ---- Full disks and large settings files ----------------------------------

// Starts the program in `run` as the rows of the matrix do, its output in `base`.
void TestFaults::start_in_folder(QProcess &program, const QString &run, const QString &base) const
{
    program.setWorkingDirectory(run);
    program.setProcessEnvironment(m_desktop.program_environment(run));
    program.setStandardOutputFile(base + QStringLiteral("/stdout.txt"));
    program.setStandardErrorFile(base + QStringLiteral("/stderr.txt"), QIODevice::Append);
    QStringList command = DesktopSession::offline(QStringLiteral(TARVELIN_EXECUTABLE),
                                                  {QStringLiteral("-platform"), QStringLiteral("xcb")});
    program.start(command.takeFirst(), command);
}

void TestFaults::full_disk_data()
{
    QTest::addColumn<int>("free_blocks");
    // settings/list_favourites.json before the run.
    QTest::addColumn<QByteArray>("favourites");
    QTest::addColumn<QStringList>("not_written");
    QTest::addColumn<bool>("exported");

    QTest::newRow("settings/ and saved_files/ full")
        << 0 << favourites_text << QStringList{tabs_file, history_file, favourites_file, font_file} << false;
    // A comment that takes one block as UTF-8 and two as the program writes
    // it: the small files fit in the block left, the favourites do not.
    const QByteArray comment = QStringLiteral("Цитата для доклада о мире. ").repeated(80).toUtf8();
    QTest::newRow("settings/ and saved_files/ with one block free")
        << 1 << QByteArray(R"([["Книга\nТом первый\nГлава первая", ")" + comment + R"("]])")
        << QStringList{favourites_file} << true;
}

// settings/ and saved_files/ on small disks that fill up while the program
// runs: an export and the exit's saves that find no room leave the old
// files as they were and say so; those that fit are written.
void TestFaults::full_disk()
{
    QFETCH(int, free_blocks);
    QFETCH(QByteArray, favourites);
    QFETCH(QStringList, not_written);
    QFETCH(bool, exported);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString run = base.filePath(QStringLiteral("run"));
    write_run_folder(run);
    QVERIFY(fixture::write_file(run + QLatin1Char('/') + favourites_file, favourites));

    // Each folder moves onto a disk of 16 blocks of its own, with what it held.
    SmallFileSystem settings_disk;
    SmallFileSystem export_disk;
    for (const auto &[folder, disk] : {std::pair{QStringLiteral("settings"), &settings_disk},
                                       std::pair{QStringLiteral("saved_files"), &export_disk}}) {
        const QString path = run + QLatin1Char('/') + folder;
        QMap<QString, QByteArray> held;
        for (const QString &name : QDir(path).entryList(QDir::Files)) {
            held.insert(name, fixture::file_bytes(path + QLatin1Char('/') + name));
            QVERIFY(QFile::remove(path + QLatin1Char('/') + name));
        }
        QString error;
        if (!disk->mount(path, 64 * 1024, &error)) {
            QSKIP(qPrintable(error));
        }
        for (auto it = held.begin(); it != held.end(); ++it) {
            QVERIFY(fixture::write_file(path + QLatin1Char('/') + it.key(), it.value()));
        }
    }
    const Tree before = snapshot(run);

    QProcess program;
    start_in_folder(program, run, base.path());
    QVERIFY(program.waitForStarted());
    const auto stop = kill_at_end(program);
    QVERIFY(!m_desktop.wait_for_window(main_title).isEmpty());
    // Everything is read; now the disks fill up.
    QVERIFY(settings_disk.fill(free_blocks));
    QVERIFY(export_disk.fill(free_blocks));

    // The active tab shows the third article, which the tree then selects.
    QVERIFY(m_desktop.click(QStringLiteral("page tab"), third_path));
    QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Сохранить статью как файл HTML")));
    const QString export_file =
        core::export_file_name(QStringLiteral("Книга"), QStringLiteral("Том второй"), QStringLiteral("Глава третья"));
    const QByteArray export_bytes = core::export_text(QStringLiteral("Книга"), QStringLiteral("Том второй"),
                                                      QStringLiteral("Глава третья"), "<p>Слово</p>", "\n");
    if (exported) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture::file_bytes(run + QLatin1Char('/') + export_file), export_bytes, 20000);
    } else {
        const QString message = QStringLiteral("Не удалось сохранить файл: ") + export_file;
        QVERIFY2(m_desktop.find(QStringLiteral("status bar"), message), qPrintable(QStringLiteral("no ") + message));
    }

    QVERIFY2(close_main_window(program), "the program did not react to the close request");
    QVERIFY(!m_desktop.wait_for_window(core::error_box_title).isEmpty());
    QVERIFY(answer_box(core::save_failure_text(not_written)));
    QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    const QByteArray errors = fixture::file_bytes(base.filePath(QStringLiteral("stderr.txt")));
    QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error:"), errors.constData());

    QVERIFY(settings_disk.remove_filler());
    QVERIFY(export_disk.remove_filler());
    Tree actual = snapshot(run);
    drop_below(actual, QStringLiteral(".config"));
    Fault outcome;
    outcome.exit_failures = not_written;
    if (exported) {
        outcome.changes = {file(export_file, export_bytes)};
    }
    const QString difference = differences(expected_run_folder(outcome, before, QByteArray(), QString()), actual);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Favourites of 8 MB of Cyrillic, 21 MB as the program writes them: the
// program reads back what it wrote, run after run.
void TestFaults::large_favourites()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString run = base.filePath(QStringLiteral("run"));
    write_run_folder(run);
    QJsonArray rows;
    const QStringList paths{QStringLiteral("Книга\nТом первый\nГлава первая"),
                            QStringLiteral("Книга\nТом второй\nГлава третья")};
    for (int row = 0; row < 120; ++row) {
        const QString comment = QStringLiteral("Заметка %1: ").arg(row) +
                                QStringLiteral("Цитата для доклада о мире и свете. ").repeated(1000);
        rows.append(QJsonArray{paths.at(row % 2), comment});
    }
    const QString favourites = run + QLatin1Char('/') + favourites_file;
    QVERIFY(fixture::write_file(favourites, QJsonDocument(rows).toJson()));
    const QByteArray written = core::write_settings_json(rows);
    QVERIFY(written.size() > 20 * 1000 * 1000);

    for (int start = 1; start <= 2; ++start) {
        QProcess program;
        start_in_folder(program, run, base.path());
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
        });
        QVERIFY(!m_desktop.wait_for_window(main_title, 60000).isEmpty());
        QVERIFY2(close_main_window(program), "the program did not react to the close request");
        QVERIFY2(program.state() == QProcess::NotRunning || program.waitForFinished(60000),
                 "the program did not end; a box at the exit?");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        const QByteArray errors = fixture::file_bytes(base.filePath(QStringLiteral("stderr.txt")));
        QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error:"), errors.constData());

        const QByteArray bytes = fixture::file_bytes(favourites);
        QVERIFY2(
            bytes == written,
            qPrintable(
                QStringLiteral("start %1 left %2 bytes, not %3").arg(start).arg(bytes.size()).arg(written.size())));
        QCOMPARE(QDir(run + QStringLiteral("/settings")).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("font.json"), QStringLiteral("list_favourites.json"),
                              QStringLiteral("name_db.json"), QStringLiteral("search_history.json"),
                              QStringLiteral("site.json"), QStringLiteral("tab_history.json")}));
    }
}

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
