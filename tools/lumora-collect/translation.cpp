#include "texts.h"

#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace lumora::collect {

bool installTranslation(QCoreApplication& app) {
    // Installed under share/lumora/translations beside bin/; in a build, the
    // file sits beside the tool.
    const QString bin = QCoreApplication::applicationDirPath();
    for (const QString& folder :
         {QDir(bin).filePath(QStringLiteral("../share/lumora/translations")), bin,
          QStringLiteral(LUMORA_TRANSLATIONS_BUILD_DIR)}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QLocale(), QStringLiteral("lumora-collect"), QStringLiteral("_"),
                             folder)) {
            app.installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

} // namespace lumora::collect
