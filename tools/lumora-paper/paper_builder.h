#pragma once

#include "exam_db/layout.h"
#include "lumora-paper/paper_error.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumora {
class Database;
}

namespace lumora::paper {

struct BuildSettings {
    // The database key the client will open the paper with.
    QByteArray key;
    // Where the description's relative file names (stems, pictures, material) are.
    QString sourceDir;
    // Runs last, inside the transaction that fills the database: lets a test
    // put in what a description cannot say.
    std::function<void(Database&)> adjust;
    // A paper for a lab: values the client on a workstation cannot use (a
    // 学号 with letters, a blank 教学班号, …) are refused. Tests that build
    // papers of odd shape leave it off.
    bool labPaper = false;
    // How the client sends names (server/name_encoding), for labPaper.
    QString nameEncoding = QStringLiteral("GBK");
};

struct BuildResult {
    ExamLayout layout;
    QMap<QString, int> rows; // rows written per table
    QStringList warnings;    // built, but perhaps not what the office meant
};

// Builds the program folder `programFolder` from a paper description: dbf/
// with the encrypted ExamStuDB.db, data/ and the two batch files. The folder
// may exist but must not hold a dbf/ yet. Everything is written beside it
// first and moved into place only when complete, so a failure leaves no
// half-built paper. Throws PaperError.
BuildResult buildPaper(const QByteArray& description, const QString& programFolder,
                       const BuildSettings& settings);

// The same from a description file, for a lab (labPaper, the name encoding
// of the settings); its folder is the source folder.
BuildResult buildPaperFile(const QString& descriptionFile, const QString& programFolder,
                           const QByteArray& key);

} // namespace lumora::paper
