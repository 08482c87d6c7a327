#pragma once

// Every file and folder the program reads or writes. The program is started
// from its run folder and names all of them relative to it; only the
// checksum file and Qt's translation are looked for beside the executable.
// The folders are expected to exist: the program creates none of them.

#include <QString>

namespace core {

// The collection, unless database_name_file names another.
inline const QString default_database_name = QStringLiteral("data.db");

// Beside the executable: the SHA-256 that the start compares with the
// executable's own.
inline const QString checksum_file = QStringLiteral("Tarvelin.sha256");

// Qt's own Russian texts: the buttons and labels of its standard dialogs,
// the standard context menus of text fields and views, the print preview's
// tool tips, the tab bar's scroll buttons. Looked for in the folders that
// qt_translation_folders() names.
inline const QString qt_translation_file = QStringLiteral("qtbase_ru.qm");

// The settings folder. Held by the running copy of the program, so that two
// copies started in the same run folder never write each other's settings
// over.
inline const QString run_lock_file = QStringLiteral("settings/.lock");
// Read at start only, never written: the collection's file name, and the
// maker's details that override the built-in ones.
inline const QString database_name_file = QStringLiteral("settings/name_db.json");
inline const QString site_file = QStringLiteral("settings/site.json");
// Read at start and written at exit: the reading font with the theme marker,
// the open tabs, the search history and the favourites (also after every
// change the reader makes to them).
inline const QString font_file = QStringLiteral("settings/font.json");
inline const QString tab_history_file = QStringLiteral("settings/tab_history.json");
inline const QString search_history_file = QStringLiteral("settings/search_history.json");
inline const QString favourites_file = QStringLiteral("settings/list_favourites.json");
// The help page, opened with the desktop's handler for local files.
inline const QString help_file = QStringLiteral("settings/Help_Trvn.html");

// The icons, each named by its file name inside the folder: the light
// theme's set, and the dark theme's own set, which the dark theme reads
// first. The program's own icon is drawn by the desktop (title bar, task
// bar, tray) on the desktop's colours, not on the window's palette, so one
// file serves both themes.
inline const QString icon_folder = QStringLiteral("icons/");
inline const QString dark_icon_folder = QStringLiteral("icons/dark/");
inline const QString logo_icon_file = QStringLiteral("icons/logo.ico");

// The start-up splash shows one of the pictures of this folder, drawn at random.
inline const QString splash_picture_folder = QStringLiteral("images/logo_screen/");

// Where the HTML export writes its files.
inline const QString export_folder = QStringLiteral("saved_files/");

} // namespace core
