#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons and pictures read from the run folder. Only a regular file is read
// (a pipe or a device in its place would hold the start for good); anything
// else gives an icon that shows nothing or a null picture, as a missing
// file does.
QIcon icon_from_file(const QString &path);
QPixmap pixmap_from_file(const QString &path);
