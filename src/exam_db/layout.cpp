#include "layout.h"

#include <QDir>

namespace lumora {

ExamLayout ExamLayout::forProgramFolder(const QString& folder) {
    // Linux paths are case-sensitive, so the folder keeps its case.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return ExamLayout{path};
}

} // namespace lumora
