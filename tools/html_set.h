#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace builder {

// One part of a page: the text of its heading and the HTML (UTF-8) up to the next heading.
struct Section
{
    QString title;
    QByteArray html;
};

// One HTML page split at its h1-h3 headings.
struct Page
{
    QString path;
    QString title;
    std::vector<Section> sections;
    // Absolute paths of the .html/.htm files of the same folder tree that the
    // page's text links to, in order of first appearance, without repeats.
    QStringList links;
};

// The page a set starts from: index.html / index.htm, else index.<anything>.html,
// else the first page in sorted order; empty when the folder holds no page.
QString index_page(const QString &folder);

struct DocumentSet
{
    QString title; // empty: the title of the index page
    QString folder;
};

// A set read whole: its name (the title given, else the index page's) and its pages.
struct PageSet
{
    QString name;
    std::vector<Page> pages;
};

// Reads every page of the set with libxml2's HTML parser, in reading order:
// the index page, then the pages it links to breadth-first (each page's links
// in order of first appearance), then the pages nothing reached, sorted by
// their path inside the folder.
//
// A page's title is its <title>, else its first h1, else the file name.
// Scripts, styles, comments and navigation bars are dropped; the part before
// the first heading becomes a section titled like the page when it holds
// text. Text comes back in UTF-8 whatever the page's own encoding.
//
// Links from one page of the set to another (a file name or relative path,
// with or without a fragment) and fragment links into another section of the
// same page become article links that name the target section by its three
// headings: tarvelin:article/NAME/TOM/TITLE#ANCHOR (see the README). The
// target is the first section that holds the anchor (an id, or <a name>),
// else the page's first section. A fragment link within its own section and
// every link that names no section of the set stay as they are.
PageSet read_set(const DocumentSet &set);

struct SetSummary
{
    QString table;
    QString name;
    int pages = 0;
    qint64 rows = 0;
    qint64 content_bytes = 0;
};

// Writes one table per set, in the order given, to `output`.
std::vector<SetSummary> build_html_collection(const QString &output, const std::vector<DocumentSet> &sets);

} // namespace builder
