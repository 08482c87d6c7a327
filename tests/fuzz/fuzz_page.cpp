// The text builders that take article rows as a collection delivers them:
// the article page, the export file name and text, the lookups behind the
// tree and the saved tabs, and the content tree.
//
// The input is a list of fields separated by "|", five to a row (number,
// name, tom, title, content); the last row may be shorter, a missing field
// being NULL. A field that
// begins with "#" is an integer, "%" a real number, "&" a blob of the bytes
// after it, "!" alone a NULL; any other field is text, its bytes as they
// are (not necessarily valid UTF-8).

#include "core/articles.h"
#include "core/output.h"
#include "core/reading.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

core::Value field_value(const QByteArray &field)
{
    if (field.startsWith('#')) {
        return core::Value::integer(field.mid(1).toLongLong());
    }
    if (field.startsWith('%')) {
        return core::Value::real(field.mid(1).toDouble());
    }
    if (field.startsWith('&')) {
        return core::Value::blob(field.mid(1));
    }
    if (field == "!") {
        return core::Value();
    }
    return core::Value::text(field);
}

// Article rows and, beside them, each row's content.
struct Input
{
    core::ArticleList articles;
    std::vector<core::Value> contents;
};

Input input_from(const QByteArray &bytes)
{
    Input input;
    const QList<QByteArray> fields = bytes.split('|');
    for (qsizetype i = 0; i < fields.size() && input.articles.size() < 64; i += 5) {
        core::Value values[5];
        for (qsizetype f = i; f < fields.size() && f < i + 5; ++f) {
            values[f - i] = field_value(fields[f]);
        }
        input.articles.push_back({values[0], values[1], values[2], values[3], qint64(input.articles.size()) + 1});
        input.contents.push_back(values[4]);
    }
    return input;
}

// Headings that are text in valid UTF-8. SQLite leaves text that is not
// UTF-8 undefined, and the lookups compare the bytes of the headings the
// reader sees, so only such headings are sure to be found again.
bool text_headings(const core::ArticleRow &row)
{
    for (int level = 0; level < 3; ++level) {
        const core::Value &value = row.heading(level);
        if (!value.is_text() || !value.bytes().isValidUtf8()) {
            return false;
        }
    }
    return true;
}

QStringList headings_of(const core::ArticleRow &row)
{
    return {core::heading_text(row.name), core::heading_text(row.tom), core::heading_text(row.title)};
}

// Whatever the headings hold, the export lands directly in saved_files/,
// under a name that any file system takes.
void check_export_name(const QString &path)
{
    const QString prefix = QStringLiteral("saved_files/");
    const QString suffix = QStringLiteral(".html");
    FUZZ_CHECK(path.startsWith(prefix) && path.endsWith(suffix));
    FUZZ_CHECK(QStringView(path).mid(prefix.size()).toUtf8().size() <= core::max_file_name_bytes);
    const QStringView file = QStringView(path).mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    for (const QChar c : file) {
        FUZZ_CHECK(c.unicode() >= 0x20 && !QStringView(u"/\\:*?\"<>|").contains(c));
    }
}

// With CR LF line breaks, no line feed is left on its own.
void check_line_breaks(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            FUZZ_CHECK(i > 0 && text[i - 1] == '\r');
        }
    }
}

// True when the tree holds the path of `headings` from `depth` on below
// `node`. Headings that are not UTF-8 may show like others, so a level may
// hold several nodes of the same name; any of them will do.
bool holds_path(const core::HeadingNode &node, const QStringList &headings, qsizetype depth = 0)
{
    if (depth == headings.size()) {
        return true;
    }
    for (const core::HeadingNode &child : node.children) {
        if (child.key == headings[depth] && holds_path(child, headings, depth + 1)) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Input input = input_from(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const core::ArticleList &articles = input.articles;
    const int count = int(articles.size());

    const core::HeadingNode tree = core::build_heading_tree(articles);
    for (int i = 0; i < count; ++i) {
        const core::ArticleRow &row = articles[size_t(i)];
        const core::Value &content_value = input.contents[size_t(i)];
        const std::optional<QString> page = core::article_page(row, content_value);
        FUZZ_CHECK(page.has_value() == (row.title.is_text() && content_value.is_text()));
        const QStringList headings = headings_of(row);

        // Every row has its place in the content tree.
        FUZZ_CHECK(holds_path(tree, headings));

        const QByteArray content = content_value.bytes();
        check_export_name(core::export_file_name(headings[0], headings[1], headings[2]));
        const QByteArray lf = core::export_text(headings[0], headings[1], headings[2], content, "\n");
        FUZZ_CHECK(lf.contains(content));
        check_line_breaks(core::export_text(headings[0], headings[1], headings[2], content, "\r\n"));

        // The content read as a label typed by hand: the lookups take any
        // text, and a position they leave behind is always a row.
        const QString probe = core::heading_text(content_value);
        int position = -1;
        core::find_index(articles, probe.split(QLatin1Char('/')), position);
        FUZZ_CHECK(position >= 0 && position < count);
        position = -1;
        if (core::restore_lookup(articles, probe, position) == core::RestoreOutcome::Found) {
            FUZZ_CHECK(position >= 0 && position < count);
        }

        if (!text_headings(row)) {
            continue;
        }
        // A click in the tree finds a row with exactly these headings.
        int found = -1;
        const std::optional<QStringList> clicked = core::find_index(articles, headings, found);
        FUZZ_CHECK(clicked && *clicked == headings);
        FUZZ_CHECK(found >= 0 && found < count && headings_of(articles[size_t(found)]) == headings);

        // A tab saved with this row's label comes back on a row of that label.
        const QString label = core::article_path(row, QLatin1Char('/'));
        int restored = -1;
        FUZZ_CHECK(core::restore_lookup(articles, label, restored) == core::RestoreOutcome::Found);
        FUZZ_CHECK(restored >= 0 && restored < count &&
                   core::article_path(articles[size_t(restored)], QLatin1Char('/')) == label);
    }
    return 0;
}
