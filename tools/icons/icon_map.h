#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace icons {

// One icon the program loads from its icons/ folder, and where it comes from
// in the theme.
struct IconEntry
{
    QString output;      // file name in the output folder
    QStringList sources; // theme files relative to the theme folder; the first one that draws is used
};

// Size of the toolbar, menu and button icons.
inline constexpr int button_icon_size = 16;

// The sizes stored in the program's own icon.
inline constexpr std::array<int, 4> program_icon_sizes = {16, 32, 48, 256};

// Toolbar, menu and button icons, written as PNG files.
const QList<IconEntry> &button_icons();

// The window and tray icon, written as a multi-size Windows icon file.
const IconEntry &program_icon();

// A colour of the theme's drawings and the one the dark set draws instead.
struct Recolour
{
    QString from; // as the SVG files write it, #rrggbb
    QString to;
};

// The set for the program's dark theme is drawn from a dark variant of the
// theme, whose glyphs are light. Such a variant keeps the red of its warning
// signs (the exit door, the cross of "remove"), which is too dark to stand out
// on the window's dark palette; the dark set lightens it.
const QList<Recolour> &dark_recolours();

} // namespace icons
