// Qt's own translation: where it is looked for and its loading.

#include "core/translation.h"

#include "core/paths.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace core {

QStringList qt_translation_folders()
{
    return {QCoreApplication::applicationDirPath(), QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString install_qt_translation(QCoreApplication &application, const QStringList &folders)
{
    for (const QString &folder : folders) {
        // An empty folder would mean the working directory, the run folder.
        if (folder.isEmpty()) {
            continue;
        }
        auto translator = std::make_unique<QTranslator>();
        // No search delimiters and no suffix: exactly this file, never a
        // shorter name ("qtbase.qm") that QTranslator would otherwise try
        // in its place. It loads only a regular file.
        if (translator->load(qt_translation_file, folder, QStringLiteral(""), QStringLiteral(""))) {
            const QString path = translator->filePath();
            translator->setParent(&application);
            QCoreApplication::installTranslator(translator.release());
            return path;
        }
    }
    return {};
}

} // namespace core
