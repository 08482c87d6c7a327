// The article page (headings, footnote links, colours), the tab widths and
// labels, the tab history file and the restore of saved tabs.

#include "reading.h"

#include <QAbstractItemModel>
#include <QtMath>

#include <limits>

namespace core {

// Turns an article row into the HTML page shown to the reader, and turns tab labels back into the
// things they name. Labels and the active index pass through tab_history_json on the way out and
// parse_tab_history on the way in; restore_lookup then maps a label to a row of the article list,
// while tree_item_for_label maps one to an item of the content tree. Both lookups try the label as
// one whole path before splitting it at "/", because headings may contain that character. The
// functions keep no state between calls, so results depend on the arguments alone.
QStringList article_heading_lines(const QString &name, const QString &tom, const QString &title)
{
    QString footnoted = title;
    footnoted.replace(QStringLiteral("[1]"), QStringLiteral("[<a href=\"#1\" name=\"_1\">1</a>]"));
    return {
        QStringLiteral("<h2 style=\"text-align:center;\">─═ ") + name + QStringLiteral(" ═─</h2>"),
        QStringLiteral("<h4 style=\"text-align:center;\">─ ") + tom + QStringLiteral(" ─</h4>"),
        QStringLiteral("<h4 style=\"text-align:center;\">") + footnoted + QStringLiteral("</h4>"),
    };
}

std::optional<QString> article_page(const ArticleRow &row, const Value &content_value)
{
    if (!row.title.is_text() || !content_value.is_text()) {
        return std::nullopt;
    }
    // The colour is replaced in the bytes: one pass over a large article and
    // no second copy of it as text.
    QByteArray content = content_value.bytes();
    // Both colour strings are seven bytes long, so the content keeps its size.
    content.replace("#000000", "#888888");

    QString page;
    // UTF-8 text never needs more UTF-16 units than it has bytes, so the byte count is an upper
    // bound for the content; the 512 leaves room for the markup and headings.
    page.reserve(qsizetype(content.size()) + 512);
    page += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n</head>\n<body>\n<div>\n"
                           "<header>\n");
    page += article_heading_lines(heading_text(row.name), heading_text(row.tom), row.title.to_string())
                .join(QLatin1Char('\n'));
    page += QStringLiteral("\n</header>\n</div>\n<hr>\n<br>\n<div>\n");
    page += QString::fromUtf8(content);
    page += QStringLiteral("\n</div>\n</body>\n</html>");
    return page;
}

namespace {

// Looks at direct children only and returns the first match, so among equal headings the topmost
// wins. An invalid `parent` means the top level.
QModelIndex child_with_text(const QAbstractItemModel &model, const QModelIndex &parent, QStringView text)
{
    for (int row = 0, rows = model.rowCount(parent); row < rows; ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        if (child.data(Qt::DisplayRole).toString() == text) {
            return child;
        }
    }
    return {};
}

QModelIndex article_item_with_path(const QAbstractItemModel &model, QStringView label)
{
    // Only branches whose heading and a "/" start what is left of the label
    // are entered, so the search stays far from a walk of the whole tree.
    for (int n = 0, names = model.rowCount(); n < names; ++n) {
        const QModelIndex name = model.index(n, 0);
        const QString name_text = name.data(Qt::DisplayRole).toString();
        // The size test must come before at(), which needs a character after the heading. A
        // mismatch moves on to the next branch, since both "A" and "A/B" can begin the label
        // "A/B/C/D".
        if (!label.startsWith(name_text) || label.size() <= name_text.size() ||
            label.at(name_text.size()) != QLatin1Char('/')) {
            continue;
        }
        const QStringView after_name = label.mid(name_text.size() + 1);
        for (int t = 0, toms = model.rowCount(name); t < toms; ++t) {
            const QModelIndex tom = model.index(t, 0, name);
            const QString tom_text = tom.data(Qt::DisplayRole).toString();
            if (!after_name.startsWith(tom_text) || after_name.size() <= tom_text.size() ||
                after_name.at(tom_text.size()) != QLatin1Char('/')) {
                continue;
            }
            // Whatever remains is compared whole, so a title may contain "/" itself.
            const QModelIndex title = child_with_text(model, tom, after_name.mid(tom_text.size() + 1));
            if (title.isValid()) {
                return title;
            }
        }
    }
    return {};
}

} // namespace

QModelIndex tree_item_for_label(const QAbstractItemModel &model, const QString &label)
{
    if (const QModelIndex item = article_item_with_path(model, label); item.isValid()) {
        return item;
    }
    QModelIndex node;
    for (const QStringView part : QStringView(label).split(QLatin1Char('/'))) {
        // A part that is not found leaves `node` invalid, which the next round takes as the top
        // level. The last part therefore decides whether the result is valid.
        node = child_with_text(model, node, part);
    }
    return node;
}

QString widget_text(const QString &label)
{
    QString text = label;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::optional<int> common_tab_width(int tabwidget_width, int tabbar_width, int tabs)
{
    if (tabwidget_width <= 300 || tabs <= 0) {
        return std::nullopt;
    }
    // A tab bar that has not been laid out yet has Qt's default width of 100.
    const int bar = tabbar_width == 100 ? 458 : tabwidget_width - 144;
    // For a widget 1000 wide with 4 tabs, `bar` is 856 and the width is 826 / 4 - 12 = 194.5, cut
    // to 194. With 6 tabs the formula gives about 119, so the minimum of 150 applies.
    const double exact = double(bar - 30) / tabs - 3.0 * tabs;
    return std::max(150, int(std::trunc(exact)));
}

QString tab_bar_style(int width)
{
    return QStringLiteral("QTabBar::tab {width: ") + QString::number(width) + QStringLiteral("px;}");
}

std::optional<TabHistory> parse_tab_history(const QJsonValue &value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QJsonArray labels = value.toArray();
    // Two elements are the least that hold one label and the index, so the array tab_history_json
    // writes for no labels is rejected here.
    if (labels.size() < 2 || !is_whole_number(labels.last())) {
        return std::nullopt;
    }
    TabHistory history;
    const double active = labels.last().toDouble();
    // The range is tested before the cast, as converting a double that int cannot hold is
    // undefined. An index out of range loses only itself: the labels are still returned. It is not
    // compared with the number of labels.
    if (active >= 0 && active <= std::numeric_limits<int>::max()) {
        history.active = int(active);
    }
    labels.removeLast();
    history.labels = labels;
    return history;
}

QJsonValue tab_history_json(const QStringList &labels, int active)
{
    QJsonArray array = QJsonArray::fromStringList(labels);
    array.append(active);
    return array;
}

RestoreOutcome restore_lookup(const ArticleList &articles, const QJsonValue &label, int &index)
{
    if (!label.isString()) {
        return RestoreOutcome::Malformed;
    }
    const QByteArray path = label.toString().toUtf8();
    // This pass covers all rows before the containment scan starts, so an exact path in a late row
    // beats a partial match in an earlier one.
    for (size_t i = 0; i < articles.size(); ++i) {
        const ArticleRow &row = articles[i];
        if (!row.name.is_text() || !row.tom.is_text() || !row.title.is_text()) {
            continue;
        }
        const QByteArray &name = row.name.bytes();
        const QByteArray &tom = row.tom.bytes();
        const QByteArray &title = row.title.bytes();
        // The 2 counts the two slashes: "A/B/C" needs 1 + 1 + 1 + 2 = 5 bytes. Testing the size
        // first keeps both at() calls in range and makes endsWith() compare exactly what follows
        // the second slash.
        if (name.size() + tom.size() + title.size() + 2 == path.size() && path.startsWith(name) &&
            path.at(name.size()) == '/' && path.mid(name.size() + 1, tom.size()) == tom &&
            path.at(name.size() + 1 + tom.size()) == '/' && path.endsWith(title)) {
            index = int(i);
            return RestoreOutcome::Found;
        }
    }

    // A text label names no heading that is not text: such a row does not
    // match, whatever the other rows hold.
    const ContainmentScan scan = containment_scan(articles, path.split('/'), NonTextHeading::Skipped);
    switch (scan.outcome) {
    case ContainmentScan::Found:
        index = int(scan.row);
        return RestoreOutcome::Found;
    case ContainmentScan::TooFewParts:
        return RestoreOutcome::Malformed;
    case ContainmentScan::NoMatch:
    case ContainmentScan::NotText:
        break;
    }
    // `index` is written only when a row is found, so the caller's value survives the other
    // outcomes.
    return RestoreOutcome::NoMatch;
}

} // namespace core
