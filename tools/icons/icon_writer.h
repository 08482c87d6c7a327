#pragma once

#include "icon_map.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>

class QTextStream;

namespace icons {

// Draws the SVG file at `path` into a transparent size×size image, centred
// with its aspect ratio kept, with every colour of `recolours` replaced
// (wherever the file writes it, in any letter case). Returns a null image and
// says why in `error` (when not null) when the file is missing or unreadable,
// is not valid SVG, or draws nothing.
QImage render_svg(const QString &path, int size, QString *error, const QList<Recolour> &recolours = {});

// The bytes of a Windows icon file holding every image as a PNG-compressed
// entry, in the order given. Images must be square, 1 to 256 px; otherwise,
// or when there are none, the result is empty.
QByteArray ico_file(const QList<QImage> &images);

// Runs make_icons on the command-line arguments that follow the program name
// ([--dark] THEME_DIR OUTPUT_DIR): writes every icon of the tables in
// icon_map.h whose source can be drawn and reports each one left out on `err`.
// With --dark it writes the set for the dark theme: the button icons only,
// drawn with dark_recolours(); the program's own icon is shown by the desktop,
// on the desktop's colours, and has no dark version. Returns the exit status:
// 0 at least one icon written, 1 none, 2 the arguments are wrong.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace icons
