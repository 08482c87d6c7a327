// Icons and pictures read from the run folder, regular files only.

#include "picture_files.h"

#include "core/files.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace {

// What a missing icon file has always given: an icon that shows nothing. It
// must not be a null icon, or a tool button would show its text instead and
// the toolbars would change their width.
QIcon blank_icon()
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

QIcon icon_from_file(const QString &path)
{
    QFile file;
    if (!core::open_regular_file(file, path)) {
        return blank_icon();
    }
    // Every picture of the file, as QIcon takes them from a file name: an
    // .ico file holds one per size. Counted, not read until a read fails:
    // the .ico reader starts again from its first picture after the last.
    QImageReader reader(&file);
    QIcon icon;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToNextImage()) {
            break;
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon.isNull() ? blank_icon() : icon;
}

QPixmap pixmap_from_file(const QString &path)
{
    QFile file;
    if (!core::open_regular_file(file, path)) {
        return QPixmap();
    }
    QImageReader reader(&file);
    return QPixmap::fromImage(reader.read());
}
