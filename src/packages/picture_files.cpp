#include "picture_files.h"

#include "core/files.h"

#include <QFile>
#include <QImageReader>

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
    QImage image;
    while (reader.read(&image)) {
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
