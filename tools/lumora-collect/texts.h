#pragma once

#include <QCoreApplication>

namespace lumora::collect {

// The collector's texts: English in the source, Chinese from the installed
// lumora-collect_zh_CN.qm when the locale is Chinese.
class Texts {
    Q_DECLARE_TR_FUNCTIONS(lumora::collect::Texts)
};

} // namespace lumora::collect
