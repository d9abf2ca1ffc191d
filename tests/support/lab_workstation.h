#pragma once

#include "exam_db/layout.h"
#include "platform/folder_copy.h"
#include "transfer/ftp_channel.h"
#include "transfer/paper_upload_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

namespace lumora::test {

// One workstation of a lab for the headless upload core: its own copy of the
// paper folder, its own root folder (drive C), its own channel; student
// number and host name from its number.
struct Workstation {
    Workstation(const QString& base, int number, const QString& paperTemplate,
                const QString& classNo)
        : folder(base + QStringLiteral("/ws%1").arg(number, 3, 10, QLatin1Char('0'))),
          id(QStringLiteral("2301%1").arg(number, 4, 10, QLatin1Char('0'))),
          host(QStringLiteral("lab-pc-%1").arg(number, 3, 10, QLatin1Char('0'))), classNo(classNo),
          core(channel) {
        copyFolder(paperTemplate, paperFolder());
        QDir().mkpath(root());
    }

    // The workstation's folder stands for the program folder.
    ExamLayout layout() const { return ExamLayout{folder + u'/'}; }
    QString paperFolder() const { return folder + QStringLiteral("/dbf"); }
    QString root() const { return folder + QStringLiteral("/c"); }
    PaperArchive paper() const { return PaperArchive{root(), id}; }
    TransferParty party() const { return TransferParty{classNo, id, host}; }
    UploadRequest request(const QString& serverIp) const {
        UploadRequest r;
        r.paperFolder = paperFolder();
        r.databaseFile = layout().databaseFile();
        r.paper = paper();
        r.serverIp = serverIp;
        r.party = party();
        return r;
    }
    QString archive() const { return paper().archive(); }
    // Below the server's root folder. Spelled out rather than taken from the
    // transfer code, so a wrong remote name shows as a missing server copy.
    QString serverPath() const {
        return classNo + u'/' + id + u'-' + host + QStringLiteral(".exe");
    }

    QString folder;
    QString id;
    QString host;
    QString classNo;
    FtpChannel channel;
    PaperUploadCore core;
};

// The paper every workstation of a lab starts from (class L1).
inline constexpr const char* kLabPaper = R"({
  "StuInfo": [{"学号": "23010001", "姓名": "张伟", "教学班号": "L1"}],
  "单选题": [{"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})";

inline QByteArray sha256Of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

} // namespace lumora::test
