#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>

class QTextStream;

namespace splash {

// Every picture has this size; the splash screen puts its progress bar on a
// plain band of band_height pixels along the bottom edge.
inline constexpr QSize picture_size{600, 360};
inline constexpr int band_height = 40;
inline constexpr int picture_count = 3;

// File name of picture `index` (0 to picture_count - 1): splash_1.png and on.
QString picture_name(int index);

// Draws picture `index` (0 to picture_count - 1). The same index always gives
// the same picture on a given set of fonts.
QImage draw_picture(int index);

// Runs make_splash_pictures on the command-line arguments that follow the
// program name (OUTPUT_DIR). Returns the exit status: 0 every picture written,
// 1 a picture could not be written, 2 the arguments are wrong.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace splash
