#pragma once

// Qt's own translation: where it is looked for and its loading.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace core {

// Where the program looks for that file, in this order: its own folder,
// where an installation that brings its own Qt ships the copy that belongs
// to it, then Qt's translations folder. Needs the application object.
QStringList qt_translation_folders();

// Loads the file from the first of `folders` that holds a readable regular
// file of that name which is a translation, and installs it in `application`,
// which owns it from then on. Gives the path loaded, or empty when no folder
// had one; Qt's texts then stay English and the program runs as before.
QString install_qt_translation(QCoreApplication &application, const QStringList &folders = qt_translation_folders());

} // namespace core
