#include "class_textbrowser.h"

#include "core/files.h"

#include <QImage>
#include <QTextDocument>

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
