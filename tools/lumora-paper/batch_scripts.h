#pragma once

#include <QByteArray>
#include <QString>

namespace lumora::paper {

// The two batch files that come with a paper. On a lab machine they block and
// free removable storage; these stand-ins only note the call in the log
// usb-guard.log of the client's root folder and change nothing else.
QByteArray standInBatch(const QString& name, const QString& action);

} // namespace lumora::paper
