#pragma once

#include "platform/settings.h"
#include "session/exam_session.h"
#include "session/exam_startup.h"
#include "support/paper_fixture.h"
#include "support/test_data.h"

#include <QByteArray>

namespace lumora::test {

// The session as start-up and login leave it for a student of class
// `classNo` on the paper of `layout`, with the exam server on this machine.
// Question counts are left to the caller.
inline void logInForUpload(ExamSession& s, const ExamLayout& layout, const QString& studentNo,
                           const QString& classNo, const QString& host) {
    s.AppPath = layout.appPath;
    s.DbfPath = layout.dbfPath();
    s.DataPath = layout.dataPath();
    s.ArchiveRoot = rootFolder();
    s.ConnString = layout.databaseFile();
    s.ExamDatabase.reset(); // the client's one connection: its lock goes first
    s.ExamDatabase = ExamStartup::openPaper(layout.databaseFile());
    s.CourseStyle = QStringLiteral("QiTa");
    s.ServerIP = QStringLiteral("127.0.0.1");
    s.TeachClassNo = classNo;
    s.StudentNo = studentNo;
    s.LocalHostName = host;
}

} // namespace lumora::test
