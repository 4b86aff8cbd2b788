/*
 * Loads Qt's own qtbase texts for Chinese (China) from Qt's translations folder and installs them
 * on the application, which is the translator's parent.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/base/debug_console.h"

namespace qv::app {

bool installQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        debugConsolePrint(
            QStringLiteral("[App] Qt's Chinese texts not found in %1: its dialogs stay in English").arg(folder));
        // Otherwise the unused translator would live until app deletes its children.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace qv::app
