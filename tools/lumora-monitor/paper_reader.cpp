/*
 * Reads received paper archives on a pool of one thread, so at most one is opened at a time, and
 * puts what it finds into the RoomState back on this object's thread. reading_ holds a key for
 * each archive in progress, so repeated arrivals of the same file start only one read.
 */
#include "paper_reader.h"

#include "lumora-collect/collector.h"

namespace lumora::monitor {
namespace {

// The key changes when a file is replaced: the same room, folder and name with a new size or time
// count as another archive.
QString keyOf(const ServerFile& f) {
    return QStringList{f.room, f.classFolder, f.name, QString::number(f.size),
                       QString::number(f.modified.toMSecsSinceEpoch())}
        .join(u'\n');
}

} // namespace

PaperReader::PaperReader(QByteArray key, RoomState& state, QObject* parent)
    : QObject(parent), opener_(std::move(key)), state_(state) {
    // One at a time: the monitor shares the server with the FTP server.
    pool_.setMaxThreadCount(1);
}

PaperReader::~PaperReader() {
    pool_.waitForDone();
}

void PaperReader::read(const ServerFile& archive) {
    if (archive.facts.read || reading_.contains(keyOf(archive)))
        return;
    reading_.insert(keyOf(archive));
    pool_.start([this, archive] {
        collect::ArchiveFile file;
        file.rawPath = archive.rawPath;
        const collect::ArchiveResult r = collect::readPaper(file, opener_);
        const PaperFacts facts{true, r.error, r.submitted, r.firstLogin};
        // The pool is waited for before this object goes.
        QMetaObject::invokeMethod(
            this, [this, archive, facts] { done(archive, facts); }, Qt::QueuedConnection);
    });
}

void PaperReader::done(const ServerFile& archive, const PaperFacts& facts) {
    reading_.remove(keyOf(archive));
    state_.putFacts(archive, facts);
    Q_EMIT changed();
}

} // namespace lumora::monitor
