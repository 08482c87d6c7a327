/*
 * Turns a command line into one call of build_html_collection or build_synthetic_collection and
 * turns the outcome into an exit status. run() picks the mode and the output file, and the rest of
 * the arguments goes to parse_sets or parse_synthetic. Parsing finishes before the build function
 * is entered, so wrong arguments never start a build. Errors travel as exceptions up to run(),
 * where the exception's type decides the status and whether the usage text is shown.
 */
#include "builder_cli.h"

#include "build_error.h"
#include "html_set.h"
#include "synthetic.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <map>

namespace builder {

namespace {

const char usage_text[] =
    "usage:\n"
    "  collection_builder html OUTPUT.db SET...\n"
    "      SET is DIR or TITLE=DIR: one folder of HTML pages per table, in the order given\n"
    "  collection_builder synthetic OUTPUT.db --seed N --tables T --articles A --average-bytes B [--words FILE]\n"
    "                     [--every-article FORM,FORM...]\n"
    "      FILE is a hunspell .dic word list (default /usr/share/hunspell/ru_RU.dic);\n"
    "      each article's text holds one of the FORMs (forms of one word), drawn at random\n";

// Wrong arguments, as opposed to a build that failed.
class UsageError : public BuildError
{
public:
    using BuildError::BuildError;
};

// Keeps the sets in argument order, because build_html_collection numbers its tables by position
// in this vector.
std::vector<DocumentSet> parse_sets(const QStringList &arguments)
{
    std::vector<DocumentSet> sets;
    for (const QString &argument : arguments) {
        DocumentSet set;
        // The split is at the first "=", so "Guide=a=b" gives the title "Guide" and the folder
        // "a=b", unless a folder called "Guide=a=b" exists.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // A folder whose own name holds "=" is still just a folder.
        if (equals < 0 || QFileInfo(argument).isDir()) {
            // The title stays empty here; read_set then takes the title of the set's first page.
            set.folder = argument;
        } else {
            // simplified() trims the title, so one made of spaces alone counts as empty and is
            // refused below.
            set.title = argument.left(equals).simplified();
            set.folder = argument.mid(equals + 1);
            if (set.title.isEmpty()) {
                throw UsageError(QStringLiteral("empty title in \"%1\"").arg(argument));
            }
        }
        // Reached with an empty folder by "Guide=" and by an empty argument.
        if (set.folder.isEmpty()) {
            throw UsageError(QStringLiteral("no folder in \"%1\"").arg(argument));
        }
        sets.push_back(set);
    }
    if (sets.empty()) {
        throw UsageError(QStringLiteral("html needs at least one document set"));
    }
    return sets;
}

// Text that is not a number, has trailing characters or overflows qint64 clears `ok` and gets the
// same message as a value below the minimum.
qint64 parse_count(const QString &option, const QString &text, qint64 minimum)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < minimum) {
        throw UsageError(QStringLiteral("%1 needs a whole number of at least %2, not \"%3\"")
                             .arg(option, QString::number(minimum), text));
    }
    return value;
}

// Works in two passes: the first collects option names and raw text into a map, the second
// converts and checks them, so the options may come in any order.
SyntheticOptions parse_synthetic(const QStringList &arguments)
{
    std::map<QString, QString> values;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (!argument.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(argument));
        }
        QString name = argument;
        QString value;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // "--seed=5" carries its value after the first "="; "--seed 5" takes the next argument,
        // and ++i keeps the loop from reading that value as an option.
        if (equals >= 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            throw UsageError(QStringLiteral("%1 needs a value").arg(name));
        }
        static const QStringList known = {QStringLiteral("--seed"),     QStringLiteral("--tables"),
                                          QStringLiteral("--articles"), QStringLiteral("--average-bytes"),
                                          QStringLiteral("--words"),    QStringLiteral("--every-article")};
        if (!known.contains(name)) {
            throw UsageError(QStringLiteral("unknown option %1").arg(name));
        }
        // A repeated option replaces the earlier value: "--seed 1 --seed 2" uses 2.
        values[name] = value;
    }
    for (const char *required : {"--seed", "--tables", "--articles", "--average-bytes"}) {
        if (!values.count(QLatin1String(required))) {
            throw UsageError(QStringLiteral("missing %1").arg(QLatin1String(required)));
        }
    }

    SyntheticOptions options;
    bool ok = false;
    const QString seed = values[QStringLiteral("--seed")];
    // parse_count works in qint64 and would refuse the upper half of the seed range, so the seed
    // is converted as an unsigned number.
    options.seed = seed.toULongLong(&ok);
    if (!ok) {
        throw UsageError(QStringLiteral("--seed needs a whole number from 0 to 2^64-1, not \"%1\"").arg(seed));
    }
    const qint64 tables = parse_count(QStringLiteral("--tables"), values[QStringLiteral("--tables")], 1);
    // This limit also keeps the narrowing to int below from losing digits.
    if (tables > 1000000) {
        throw UsageError(QStringLiteral("--tables is too large"));
    }
    options.tables = int(tables);
    options.articles = parse_count(QStringLiteral("--articles"), values[QStringLiteral("--articles")], 1);
    options.average_bytes =
        parse_count(QStringLiteral("--average-bytes"), values[QStringLiteral("--average-bytes")], 1);
    // For example, 5 tables with 3 articles are refused, while 5 with 5 pass.
    if (options.articles < options.tables) {
        throw UsageError(QStringLiteral("--articles must be at least --tables, so that no table is empty"));
    }
    const auto words = values.find(QStringLiteral("--words"));
    options.words_file = words != values.end() ? words->second : QStringLiteral("/usr/share/hunspell/ru_RU.dic");
    const auto forms = values.find(QStringLiteral("--every-article"));
    if (forms != values.end()) {
        // split() keeps empty parts, so "a,,b", a trailing comma and an empty value all end in the
        // error below.
        for (const QString &form : forms->second.split(QLatin1Char(','))) {
            if (form.isEmpty()) {
                throw UsageError(
                    QStringLiteral("--every-article needs forms separated by commas, not \"%1\"").arg(forms->second));
            }
            options.every_article_forms.push_back(form.toUtf8());
        }
    }
    return options;
}

} // namespace

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QString program = QStringLiteral("collection_builder");
    try {
        // Guards the two index reads below; a lone mode, even an unknown one, is reported as a
        // missing output file.
        if (arguments.size() < 2) {
            throw UsageError(arguments.isEmpty() ? QStringLiteral("no mode given")
                                                 : QStringLiteral("no output file given"));
        }
        const QString &mode = arguments[0];
        const QString &output = arguments[1];
        // Catches a forgotten file name, as in "synthetic --seed 1", where the first option would
        // otherwise become the output path.
        if (output.isEmpty() || output.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("no output file given"));
        }
        if (mode == QLatin1String("html")) {
            const std::vector<DocumentSet> sets = parse_sets(arguments.mid(2));
            // The summaries come back only after the whole build has succeeded, so a failed build
            // prints no table lines.
            for (const SetSummary &set : build_html_collection(output, sets)) {
                // Passing all the values to one arg() call fills the places in a single pass, so a
                // "%3" inside a set's name is printed as it is.
                out << QStringLiteral("%1 \"%2\": %3 pages, %4 rows, %5 content bytes\n")
                           .arg(set.table, set.name, QString::number(set.pages), QString::number(set.rows),
                                QString::number(set.content_bytes));
            }
        } else if (mode == QLatin1String("synthetic")) {
            const SyntheticSummary summary = build_synthetic_collection(output, parse_synthetic(arguments.mid(2)));
            out << QStringLiteral("%1 tables, %2 rows, %3 content bytes\n")
                       .arg(QString::number(summary.tables), QString::number(summary.rows),
                            QString::number(summary.content_bytes));
        } else {
            throw UsageError(QStringLiteral("unknown mode \"%1\"").arg(mode));
        }
        out.flush();
        return 0;
    } catch (const UsageError &error) {
        // UsageError derives from BuildError, so its handler has to come first; after the
        // BuildError one it would never run, and wrong arguments would return 1 without the usage
        // text.
        err << program << QStringLiteral(": ") << error.message() << QLatin1Char('\n') << QLatin1String(usage_text);
        err.flush();
        return 2;
    } catch (const BuildError &error) {
        err << program << QStringLiteral(": ") << error.message() << QLatin1Char('\n');
        err.flush();
        return 1;
    } catch (const std::exception &error) {
        // Takes the remaining standard exceptions, such as std::bad_alloc, which offer only the
        // narrow text of what(). BuildError is also a std::exception, so this handler stays last.
        err << program << QStringLiteral(": ") << QString::fromLocal8Bit(error.what()) << QLatin1Char('\n');
        err.flush();
        return 1;
    }
}

} // namespace builder
