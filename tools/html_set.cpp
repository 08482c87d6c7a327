#include "html_set.h"

#include "build_error.h"
#include "collection_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <memory>
#include <unordered_set>

namespace builder {

namespace {

struct DocumentDeleter
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using DocumentPtr = std::unique_ptr<xmlDoc, DocumentDeleter>;

struct NodeDeleter
{
    void operator()(xmlNode *node) const { xmlFreeNode(node); }
};
using NodePtr = std::unique_ptr<xmlNode, NodeDeleter>;

const xmlChar *xml_text(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

QString from_xml(const xmlChar *text)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

bool is_element(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, xml_text(name)) == 0;
}

bool is_heading(const xmlNode *node)
{
    return is_element(node, "h1") || is_element(node, "h2") || is_element(node, "h3");
}

QString attribute(const xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetProp(node, xml_text(name));
    const QString result = from_xml(value);
    xmlFree(value);
    return result;
}

// The node's text with runs of whitespace (no-break spaces included) collapsed.
QString text_of(const xmlNode *node)
{
    xmlChar *content = xmlNodeGetContent(node);
    const QString text = from_xml(content).simplified();
    xmlFree(content);
    return text;
}

template <typename Predicate> xmlNode *find_first(xmlNode *node, const Predicate &matches)
{
    for (xmlNode *child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (matches(child)) {
            return child;
        }
        if (xmlNode *found = find_first(child, matches)) {
            return found;
        }
    }
    return nullptr;
}

template <typename Visit> void for_each_element(xmlNode *node, const Visit &visit)
{
    for (xmlNode *child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            visit(child);
            for_each_element(child, visit);
        }
    }
}

QStringList classes_of(const xmlNode *node)
{
    return attribute(node, "class").toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// What never reaches the collection: code, styling, comments, and the
// navigation that documentation generators repeat on every page (HTML5 <nav>,
// role="navigation", and the nav, navbar, navheader, navfooter, navback ...
// classes of older generators), plus the pilcrow links placed inside headings.
bool is_dropped(const xmlNode *node)
{
    if (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE) {
        return true;
    }
    if (node->type != XML_ELEMENT_NODE) {
        return false;
    }
    for (const char *name : {"script", "style", "noscript", "template", "nav"}) {
        if (is_element(node, name)) {
            return true;
        }
    }
    if (attribute(node, "role").compare(QLatin1String("navigation"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QStringList classes = classes_of(node);
    return std::any_of(classes.begin(), classes.end(), [](const QString &name) {
        return name.startsWith(QLatin1String("nav")) || name == QLatin1String("headerlink");
    });
}

void prune(xmlNode *node)
{
    xmlNode *child = node->children;
    while (child) {
        xmlNode *next = child->next;
        if (is_dropped(child)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else {
            prune(child);
        }
        child = next;
    }
}

bool is_html_file(const QString &path)
{
    return path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

QString clean_absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Every page under `root`, sorted by its path inside the folder.
QStringList html_files(const QString &root, bool recursive)
{
    QStringList relative;
    QDirIterator it(root, QDir::Files, recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (is_html_file(path)) {
            relative.append(QDir(root).relativeFilePath(path));
        }
    }
    relative.sort();
    QStringList paths;
    for (const QString &name : relative) {
        paths.append(QDir::cleanPath(root + QLatin1Char('/') + name));
    }
    return paths;
}

bool declares_charset(xmlNode *top)
{
    return find_first(top, [](const xmlNode *node) {
               return is_element(node, "meta") &&
                      (!attribute(node, "charset").isEmpty() ||
                       attribute(node, "content").contains(QLatin1String("charset="), Qt::CaseInsensitive));
           }) != nullptr;
}

bool is_utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

DocumentPtr parse(const QByteArray &bytes, const QString &path)
{
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    const QByteArray url = path.toUtf8();
    DocumentPtr doc(htmlReadMemory(bytes.constData(), int(bytes.size()), url.constData(), nullptr, options));
    // libxml2 follows a page's meta charset and reads UTF-8 otherwise, falling
    // back to Latin-1 on bad bytes. A Russian page with no charset and no BOM
    // that is not UTF-8 is all but certainly windows-1251, so read it as that.
    const bool has_bom =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (doc && xmlDocGetRootElement(doc.get()) && !has_bom && !declares_charset(xmlDocGetRootElement(doc.get())) &&
        !is_utf8(bytes)) {
        doc.reset(htmlReadMemory(bytes.constData(), int(bytes.size()), url.constData(), "windows-1251", options));
    }
    return doc;
}

QStringList links_of(xmlNode *content, const QString &page_path, const QString &root)
{
    QStringList links;
    QSet<QString> seen;
    const QUrl base = QUrl::fromLocalFile(page_path);
    const QString prefix = root + QLatin1Char('/');
    for_each_element(content, [&](const xmlNode *node) {
        if (!is_element(node, "a")) {
            return;
        }
        const QUrl url(attribute(node, "href").trimmed());
        if (!url.isValid() || (!url.scheme().isEmpty() && url.scheme() != QLatin1String("file"))) {
            return;
        }
        const QString target = QDir::cleanPath(base.resolved(url).toLocalFile());
        if (target.isEmpty() || target == page_path || !target.startsWith(prefix) || !is_html_file(target) ||
            seen.contains(target) || !QFileInfo(target).isFile()) {
            return;
        }
        seen.insert(target);
        links.append(target);
    });
    return links;
}

// The names a link's fragment can point to inside `node`, the node itself
// included: id attributes, and the name of <a name="...">.
QStringList anchors_in(xmlNode *node)
{
    QStringList anchors;
    const auto add = [&](const xmlNode *element) {
        const QString id = attribute(element, "id");
        if (!id.isEmpty()) {
            anchors.append(id);
        }
        if (is_element(element, "a")) {
            const QString name = attribute(element, "name");
            if (!name.isEmpty()) {
                anchors.append(name);
            }
        }
    };
    add(node);
    for_each_element(node, add);
    return anchors;
}

// One section of a page while the set is read: its markup stays a tree, so
// that the links in it can be rewritten once every page of the set is known.
struct ParsedSection
{
    QString title;
    NodePtr holder; // a <div> whose children are the section's content
    // Anchors that mean the start of the section: those on its heading, and
    // those of the empty parts before it that became no section.
    QStringList start_anchors;
    QStringList anchors; // anchors inside the content
};

// Splits the content of a page at its headings. The document is walked in
// order; everything between two headings goes into one section. A heading may
// sit deep inside wrappers (<div class="section"><div class="titlepage"><h2>),
// so the elements that contain a heading are not copied whole: their
// start tags are re-created in each section that has content inside them,
// which keeps every section well-formed and its classes in place.
class SectionSplitter
{
public:
    SectionSplitter(xmlDoc *doc, xmlNode *content, const QString &page_title)
        : m_doc(doc)
        , m_content(content)
    {
        collect_headings(content);
        start_section(page_title, nullptr);
        walk(content);
        finish_section();
    }
    Q_DISABLE_COPY_MOVE(SectionSplitter)

    std::vector<ParsedSection> take_sections() { return std::move(m_sections); }

private:
    void collect_headings(xmlNode *node)
    {
        for (xmlNode *child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) {
                continue;
            }
            if (is_section_heading(child)) {
                m_headings.insert(child);
                for (xmlNode *up = child->parent; up && up != m_content; up = up->parent) {
                    m_heading_ancestors.insert(up);
                }
            } else {
                collect_headings(child);
            }
        }
    }

    // An empty heading (an anchor target, a blank line) starts nothing, and
    // neither do the author and contributor lines that title pages set as h3.
    static bool is_section_heading(const xmlNode *node)
    {
        if (!is_heading(node) || text_of(node).isEmpty()) {
            return false;
        }
        static const QSet<QString> credits = {QStringLiteral("author"), QStringLiteral("corpauthor"),
                                              QStringLiteral("editor"), QStringLiteral("othercredit")};
        const QStringList classes = classes_of(node);
        return std::none_of(classes.begin(), classes.end(), [](const QString &name) { return credits.contains(name); });
    }

    void walk(xmlNode *node)
    {
        for (xmlNode *child = node->children; child; child = child->next) {
            if (m_headings.count(child)) {
                finish_section();
                start_section(text_of(child), child);
            } else if (m_heading_ancestors.count(child)) {
                m_path.push_back(child);
                walk(child);
                m_path.pop_back();
                if (m_copies.size() > m_path.size()) {
                    m_copies.resize(m_path.size());
                }
            } else {
                xmlAddChild(current_parent(), xmlDocCopyNode(child, m_doc, 1));
            }
        }
    }

    // The copy, in the current section, of the element the walk is inside;
    // the wrappers are re-created (tag and attributes only) on first use.
    xmlNode *current_parent()
    {
        while (m_copies.size() < m_path.size()) {
            xmlNode *parent = m_copies.empty() ? m_holder.get() : m_copies.back();
            xmlNode *copy = xmlDocCopyNode(m_path[m_copies.size()], m_doc, 2);
            xmlAddChild(parent, copy);
            m_copies.push_back(copy);
            m_wrappers.push_back(copy);
        }
        return m_copies.empty() ? m_holder.get() : m_copies.back();
    }

    // `heading` is null for the part before the first heading.
    void start_section(const QString &title, xmlNode *heading)
    {
        m_title = title;
        m_leading = heading == nullptr;
        if (heading) {
            m_start_anchors += anchors_in(heading);
        }
        m_holder.reset(xmlNewDocNode(m_doc, nullptr, xml_text("div"), nullptr));
        m_copies.clear();
        m_wrappers.clear();
    }

    void finish_section()
    {
        // A wrapper opened just before the next heading holds only the
        // whitespace or anchor that precedes it; drop such husks, innermost
        // first. Their anchors lead to the heading, so the next section starts there.
        QStringList next_start_anchors;
        for (auto it = m_wrappers.rbegin(); it != m_wrappers.rend(); ++it) {
            if (!has_text(*it) && !has_image(*it)) {
                next_start_anchors += anchors_in(*it);
                xmlUnlinkNode(*it);
                xmlFreeNode(*it);
            }
        }
        QStringList anchors = anchors_in(m_holder.get());
        // The part before the first heading counts only when it holds text; a
        // section under a heading also counts when it shows an image.
        if (has_text(m_holder.get()) || (!m_leading && has_image(m_holder.get()))) {
            m_sections.push_back({m_title, std::move(m_holder), std::move(m_start_anchors), std::move(anchors)});
            m_start_anchors.clear();
        } else {
            // A reader sent to an anchor here would see the next section begin.
            m_start_anchors += anchors;
            m_holder.reset();
        }
        m_start_anchors += next_start_anchors;
    }

    static bool has_text(const xmlNode *node) { return !text_of(node).isEmpty(); }
    static bool has_image(xmlNode *node)
    {
        return find_first(node, [](const xmlNode *found) { return is_element(found, "img"); }) != nullptr;
    }

    xmlDoc *m_doc = nullptr;
    xmlNode *m_content = nullptr;
    std::unordered_set<const xmlNode *> m_headings;
    std::unordered_set<const xmlNode *> m_heading_ancestors;
    std::vector<xmlNode *> m_path;
    std::vector<xmlNode *> m_copies;
    std::vector<xmlNode *> m_wrappers;
    NodePtr m_holder;
    QString m_title;
    bool m_leading = false;
    QStringList m_start_anchors;
    std::vector<ParsedSection> m_sections;
};

QByteArray serialise(xmlDoc *doc, xmlNode *holder)
{
    xmlBuffer *buffer = xmlBufferCreate();
    xmlOutputBuffer *output = xmlOutputBufferCreateBuffer(buffer, nullptr);
    for (xmlNode *child = holder->children; child; child = child->next) {
        htmlNodeDumpFormatOutput(output, doc, child, "UTF-8", 0);
    }
    xmlOutputBufferClose(output);
    const QByteArray html(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return html.trimmed();
}

// Where an anchor of a page leads: the first section that holds it, and
// whether it marks that section's start rather than a place inside it.
struct AnchorPlace
{
    size_t section = 0;
    bool at_start = false;
};

// One page while the set is read.
struct ParsedPage
{
    QString path;
    QString title;
    QStringList links;
    DocumentPtr doc; // owns the names the sections' nodes use, so it is freed after them
    std::vector<ParsedSection> sections;
    QHash<QString, AnchorPlace> anchors;
};

ParsedPage parse_page(const QString &path, const QString &root)
{
    ParsedPage page;
    page.path = clean_absolute(path);
    QFile file(page.path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw BuildError(QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    page.doc = parse(bytes, page.path);
    xmlNode *top = page.doc ? xmlDocGetRootElement(page.doc.get()) : nullptr;
    if (!top) {
        page.title = QFileInfo(page.path).completeBaseName();
        return page;
    }
    prune(top);

    xmlNode *head = find_first(top, [](const xmlNode *node) { return is_element(node, "head"); });
    if (xmlNode *title = find_first(head ? head : top, [](const xmlNode *node) { return is_element(node, "title"); })) {
        page.title = text_of(title);
    }
    if (page.title.isEmpty()) {
        if (xmlNode *h1 = find_first(top, [](const xmlNode *node) { return is_element(node, "h1"); })) {
            page.title = text_of(h1);
        }
    }
    if (page.title.isEmpty()) {
        page.title = QFileInfo(page.path).completeBaseName();
    }

    // Pages that mark their main part (<main>, role="main") have sidebars and
    // banners around it that are not part of the text.
    xmlNode *content = find_first(top, [](const xmlNode *node) {
        return is_element(node, "main") ||
               attribute(node, "role").compare(QLatin1String("main"), Qt::CaseInsensitive) == 0;
    });
    if (!content) {
        content = find_first(top, [](const xmlNode *node) { return is_element(node, "body"); });
    }
    if (!content) {
        content = top;
    }

    page.links = links_of(content, page.path, clean_absolute(root));
    {
        SectionSplitter splitter(page.doc.get(), content, page.title);
        page.sections = splitter.take_sections();
    }
    // The sections are copies; the page's own tree is no longer needed while
    // the rest of the set is read.
    xmlUnlinkNode(top);
    xmlFreeNode(top);

    for (size_t i = 0; i < page.sections.size(); ++i) {
        for (const QString &anchor : std::as_const(page.sections[i].start_anchors)) {
            if (!page.anchors.contains(anchor)) {
                page.anchors.insert(anchor, AnchorPlace{i, true});
            }
        }
        for (const QString &anchor : std::as_const(page.sections[i].anchors)) {
            if (!page.anchors.contains(anchor)) {
                page.anchors.insert(anchor, AnchorPlace{i, false});
            }
        }
    }
    return page;
}

// The link that names an article by its three headings, and an anchor in it
// when `anchor` is not empty.
QByteArray article_link(const QString &name, const QString &tom, const QString &title, const QString &anchor)
{
    QByteArray link = "tarvelin:article/" + QUrl::toPercentEncoding(name) + '/' + QUrl::toPercentEncoding(tom) + '/' +
                      QUrl::toPercentEncoding(title);
    if (!anchor.isEmpty()) {
        link += '#' + QUrl::toPercentEncoding(anchor);
    }
    return link;
}

// Rewrites the links between the pages of a set, and the fragment links into
// another section of the same page, to article links. What cannot be resolved
// (other schemes, files that are no page of the set or made no section,
// fragments a page does not define) is left as it is.
class LinkRewriter
{
public:
    LinkRewriter(std::vector<ParsedPage> &pages, const QString &name)
        : m_pages(pages)
        , m_name(name)
    {
        for (size_t i = 0; i < pages.size(); ++i) {
            m_by_path.insert(pages[i].path, i);
        }
    }

    void rewrite()
    {
        for (size_t p = 0; p < m_pages.size(); ++p) {
            for (size_t s = 0; s < m_pages[p].sections.size(); ++s) {
                for_each_element(m_pages[p].sections[s].holder.get(), [&](xmlNode *node) {
                    if (!is_element(node, "a") || !xmlHasProp(node, xml_text("href"))) {
                        return;
                    }
                    const QByteArray link = target_of(attribute(node, "href").trimmed(), p, s);
                    if (!link.isEmpty()) {
                        xmlSetProp(node, xml_text("href"), xml_text(link.constData()));
                    }
                });
            }
        }
    }

private:
    // The article link for `href` found in section `from_section` of page
    // `from_page`, or nothing when the link stays as it is.
    QByteArray target_of(const QString &href, size_t from_page, size_t from_section) const
    {
        const QUrl url(href);
        if (href.isEmpty() || !url.isValid()) {
            return {};
        }
        const QString fragment = url.fragment(QUrl::FullyDecoded);
        if (href.startsWith(QLatin1Char('#'))) {
            // Within the same section the view scrolls on its own; an anchor
            // the page does not define leads nowhere either way.
            const ParsedPage &page = m_pages[from_page];
            const auto place = page.anchors.constFind(fragment);
            if (place == page.anchors.cend() || place->section == from_section) {
                return {};
            }
            return link_to(page, *place, fragment);
        }
        if ((!url.scheme().isEmpty() && url.scheme() != QLatin1String("file")) || url.hasQuery()) {
            return {};
        }
        const QString path = QDir::cleanPath(QUrl::fromLocalFile(m_pages[from_page].path).resolved(url).toLocalFile());
        const auto found = m_by_path.constFind(path);
        if (found == m_by_path.cend() || m_pages[*found].sections.empty()) {
            return {};
        }
        const ParsedPage &page = m_pages[*found];
        // A fragment the page does not define still names the page: its start.
        const auto place = url.hasFragment() ? page.anchors.constFind(fragment) : page.anchors.cend();
        return link_to(page, place == page.anchors.cend() ? AnchorPlace{0, true} : *place, fragment);
    }

    QByteArray link_to(const ParsedPage &page, const AnchorPlace &place, const QString &anchor) const
    {
        const ParsedSection &section = page.sections[place.section];
        return article_link(m_name, page.title, section.title, place.at_start ? QString() : anchor);
    }

    std::vector<ParsedPage> &m_pages;
    QString m_name;
    QHash<QString, size_t> m_by_path;
};

} // namespace

QString index_page(const QString &folder)
{
    const QString root = clean_absolute(folder);
    const QStringList top_level = html_files(root, false);
    for (const QString &path : top_level) {
        const QString name = QFileInfo(path).fileName().toLower();
        if (name == QLatin1String("index.html") || name == QLatin1String("index.htm")) {
            return path;
        }
    }
    // Translated documentation often names its start page index.<language>.html.
    for (const QString &path : top_level) {
        if (QFileInfo(path).fileName().startsWith(QLatin1String("index."), Qt::CaseInsensitive)) {
            return path;
        }
    }
    const QStringList all = html_files(root, true);
    return all.isEmpty() ? QString() : all.front();
}

PageSet read_set(const DocumentSet &set)
{
    const QString root = clean_absolute(set.folder);
    if (!QFileInfo(root).isDir()) {
        throw BuildError(QStringLiteral("no such folder: %1").arg(QDir::toNativeSeparators(set.folder)));
    }
    const QString start = index_page(root);
    if (start.isEmpty()) {
        throw BuildError(QStringLiteral("%1 holds no .html or .htm page").arg(QDir::toNativeSeparators(set.folder)));
    }

    // Breadth-first: the index page's table of contents sets the order of the
    // chapters, and links found inside chapters come after all of them.
    std::vector<ParsedPage> parsed;
    QSet<QString> queued = {start};
    std::deque<QString> queue = {start};
    while (!queue.empty()) {
        ParsedPage page = parse_page(queue.front(), root);
        queue.pop_front();
        for (const QString &link : std::as_const(page.links)) {
            if (!queued.contains(link)) {
                queued.insert(link);
                queue.push_back(link);
            }
        }
        parsed.push_back(std::move(page));
    }
    for (const QString &path : html_files(root, true)) {
        if (!queued.contains(path)) {
            parsed.push_back(parse_page(path, root));
        }
    }

    PageSet result;
    result.name = set.title.simplified();
    if (result.name.isEmpty()) {
        result.name = parsed.front().title;
    }
    // Only now is every page's list of sections and anchors known.
    LinkRewriter(parsed, result.name).rewrite();
    for (ParsedPage &page : parsed) {
        Page done;
        done.path = page.path;
        done.title = page.title;
        done.links = page.links;
        for (const ParsedSection &section : page.sections) {
            done.sections.push_back({section.title, serialise(page.doc.get(), section.holder.get())});
        }
        // Each page's trees go as soon as its text is out.
        page.sections.clear();
        page.doc.reset();
        result.pages.push_back(std::move(done));
    }
    return result;
}

std::vector<SetSummary> build_html_collection(const QString &output, const std::vector<DocumentSet> &sets)
{
    if (sets.empty()) {
        throw BuildError(QStringLiteral("no document set given"));
    }
    // Check every folder before the long part starts.
    for (const DocumentSet &set : sets) {
        if (!QFileInfo(set.folder).isDir()) {
            throw BuildError(QStringLiteral("no such folder: %1").arg(QDir::toNativeSeparators(set.folder)));
        }
    }

    CollectionWriter writer(output);
    std::vector<SetSummary> summaries;
    for (size_t i = 0; i < sets.size(); ++i) {
        const PageSet set = read_set(sets[i]);
        SetSummary summary;
        summary.table = table_name(int(i), int(sets.size()));
        summary.pages = int(set.pages.size());
        summary.name = set.name;
        writer.begin_table(summary.table);
        const QByteArray name = summary.name.toUtf8();
        for (const Page &page : set.pages) {
            const QByteArray tom = page.title.toUtf8();
            for (const Section &section : page.sections) {
                writer.add_row(name, tom, section.title.toUtf8(), section.html);
                ++summary.rows;
                summary.content_bytes += section.html.size();
            }
        }
        if (summary.rows == 0) {
            throw BuildError(QStringLiteral("%1 holds no text").arg(QDir::toNativeSeparators(sets[i].folder)));
        }
        summaries.push_back(summary);
    }
    writer.commit();
    return summaries;
}

} // namespace builder
