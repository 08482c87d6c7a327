#include "picture_files.h"

#include "core/files.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

QIcon icon_from_file(const QString &path)
{
    QFile file;
    if (!core::open_regular_file(file, path)) {
        return QIcon();
    }
    // Every picture of the file, as QIcon takes them from a file name: an
    // .ico file holds one per size.
    QImageReader reader(&file);
    QIcon icon;
    // Counted, not read until a read fails: the .ico reader starts again
    // from its first picture after the last one.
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
    return icon;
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
