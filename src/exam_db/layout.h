#pragma once

#include <QString>

namespace lumora {

// Where the paper lives: the program folder holds dbf/, the paper folder,
// with the database and data/ with the practical material.
struct ExamLayout {
    QString appPath; // program folder, ending in '/'

    static ExamLayout forProgramFolder(const QString& folder);

    QString dbfPath() const { return appPath + QStringLiteral("dbf/"); }
    QString dataPath() const { return appPath + QStringLiteral("dbf/data/"); }
    QString databaseFile() const { return dbfPath() + QStringLiteral("ExamStuDB.db"); }
    QString lockBatch() const { return dbfPath() + QStringLiteral("ustp.bat"); }
    QString unlockBatch() const { return dbfPath() + QStringLiteral("ushow.bat"); }
    QString archiver() const { return dbfPath() + QStringLiteral("rar.exe"); }
};

// The names of the eight question tables, as QuestionStyle names them too.
namespace tables {
inline const QString DXT = QStringLiteral("单选题");
inline const QString DUOXT = QStringLiteral("任选题");
inline const QString TKT = QStringLiteral("填空题");
inline const QString PDT = QStringLiteral("判断题");
inline const QString JianDa = QStringLiteral("简答题");
inline const QString OFFICE = QStringLiteral("OFFICE操作题");
inline const QString ChengXuSJ = QStringLiteral("程序设计题");
inline const QString SheJiCZ = QStringLiteral("设计操作题");
} // namespace tables

} // namespace lumora
