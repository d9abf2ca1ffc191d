#pragma once

#include <QCoreApplication>
#include <QStringList>

namespace lumora::tools {

// Loads each named translation (e.g. "lumora-paper" for lumora-paper_zh_CN.qm)
// for the system's locale into the application; returns the names found.
// Without one the tool speaks English, its source language.
QStringList installTranslations(QCoreApplication& app, const QStringList& names);

} // namespace lumora::tools
