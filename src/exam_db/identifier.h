#pragma once

#include <QString>

namespace lumora {

// A table or column name as an SQL identifier: in double quotes, inner
// quotes doubled. Names come from the paper and may hold anything.
inline QString quotedIdentifier(const QString& name) {
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

} // namespace lumora
