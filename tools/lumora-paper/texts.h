#pragma once

#include <QCoreApplication>

namespace lumora::paper {

// The paper builder's messages: English in the source, Chinese from the
// installed lumora-paper_zh_CN.qm when the tool runs in a Chinese locale.
class Texts {
    Q_DECLARE_TR_FUNCTIONS(lumora::paper::Texts)
};

} // namespace lumora::paper
