// The article view of one tab.

#include "class_textbrowser.h"

#include "core/files.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>
#include <vector>

namespace {

// What stands for a picture that is not shown. It must be a picture: for
// anything else the document tries the name itself again, through its own
// file reads, which would open the very device or pipe refused here.
QImage no_picture()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TextBrowser::TextBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setReadOnly(true);
    setMinimumWidth(300);
    setViewportMargins(25, 15, 25, 15);
    setHtml(QString());
    setAccessibleName(QStringLiteral("Текст статьи"));
    // A click on a link only reports it (anchorClicked): the window decides
    // where it leads, and the view never loads a file or a URL by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void TextBrowser::recolorLinks(const QColor &previous, const QColor &link)
{
    if (previous == link) {
        return;
    }
    // Found first, changed after: a change splits and merges the fragments
    // being walked.
    std::vector<std::pair<int, int>> spans;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // A link's text after its first character is no anchor when the
            // link also names a target (an id): every part of it has the href.
            if (!format.anchorHref().isEmpty() && format.hasProperty(QTextFormat::ForegroundBrush) &&
                format.foreground().color() == previous) {
                spans.emplace_back(fragment.position(), fragment.length());
            }
        }
    }
    QTextCharFormat colour;
    colour.setForeground(link);
    for (const auto &[position, length] : spans) {
        QTextCursor cursor(document());
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(colour);
    }
}

QVariant TextBrowser::loadResource(int type, const QUrl &name)
{
    std::optional<QByteArray> bytes = core::data_url_payload(name);
    if (!bytes) {
        bytes = core::read_regular_file(core::resource_file(name), core::max_article_resource_size);
    }
    if (type == QTextDocument::ImageResource) {
        // Decoded here, so that a file which is no picture is not read again
        // by name.
        const QImage image = bytes ? QImage::fromData(*bytes) : QImage();
        return image.isNull() ? no_picture() : image;
    }
    // An empty text, not an empty QVariant: the document would read the
    // file itself for that.
    return bytes ? *bytes : QByteArray();
}
