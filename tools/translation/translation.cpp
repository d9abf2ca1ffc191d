#include "translation/translation.h"

#include <QDir>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace lumora::tools {

QStringList installTranslations(QCoreApplication& app, const QStringList& names) {
    // Installed under share/lumora/translations beside bin/; in a build, each
    // file sits beside its own tool in tools/NAME/.
    const QDir bin(QCoreApplication::applicationDirPath());
    QStringList found;
    for (const QString& name : names) {
        for (const QString& folder : {bin.filePath(QStringLiteral("../share/lumora/translations")),
                                      bin.path(), bin.filePath(QStringLiteral("../") + name)}) {
            auto translator = std::make_unique<QTranslator>(&app);
            if (translator->load(QLocale(), name, QStringLiteral("_"), folder)) {
                app.installTranslator(translator.release());
                found << name;
                break;
            }
        }
    }
    return found;
}

} // namespace lumora::tools
