/*
 * Sends one local file to an anonymous FTP server with libcurl, on one worker thread per send.
 * execute() checks the host and remote name on the UI thread, encodes the name's segments, fills
 * an FtpJob and starts a thread in Impl::run. That thread drives a Transfer through two requests
 * on one handle: a STOR of NAME.part with a SIZE check, then RNFR/RNTO. Transfer derives the
 * numbered states from libcurl's socket, debug and read callbacks and posts each one as a queued
 * call to the channel's thread, where only the current send's id is accepted. The threads share
 * only the job's two atomics; ended threads are joined at the next execute or in the destructor.
 */
#include "ftp_channel.h"

#include "platform/error_report.h"
#include "platform/file_use.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"

#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QUrl>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumora {

namespace {

// These match TransferState's numbers; Resolved (2) has no constant because reach() fills it in
// between Resolving and Connecting.
constexpr int StateResolving = 1;
constexpr int StateConnecting = 3;
constexpr int StateConnected = 4;
constexpr int StateRequesting = 5;
constexpr int StateRequestSent = 6;
constexpr int StateReceiving = 7;
constexpr int StateReceived = 8;
constexpr int StateDisconnecting = 9;
constexpr int StateDisconnected = 10;
constexpr int StateError = int(TransferState::Error);
constexpr int StateCompleted = int(TransferState::Completed);

// Gives the number that responseCode() reports for a libcurl failure; any code not listed falls to
// InetInternalError.
int inetNumber(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return ErrorNumber::InetTimeout;
    case CURLE_REMOTE_ACCESS_DENIED: // CWD into the class folder refused
    case CURLE_UPLOAD_FAILED:        // STOR refused
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
        return ErrorNumber::InetRefused;
    case CURLE_LOGIN_DENIED:
        return ErrorNumber::InetLoginRefused;
    case CURLE_COULDNT_CONNECT:
        return ErrorNumber::InetCannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return ErrorNumber::InetConnectionDropped;
    case CURLE_COULDNT_RESOLVE_HOST:
        return ErrorNumber::InetNameNotResolved;
    default:
        return ErrorNumber::InetInternalError;
    }
}

// A C0 control character or DEL rejects the name, so a line break cannot start a second FTP
// command inside the quoted SIZE, RNFR and RNTO lines.
bool isControlText(const QString& s) {
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The static initialiser runs curl_global_init once, when the first FtpChannel is constructed,
// before that channel can start any send thread.
void initCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

// Example: "10\123-host.txt" gives [10, 123-host.txt]; "\a.txt" gives [a.txt]; "\" alone splits to
// two empty segments, keeps one and is refused; "10\..\x" and "a//b" are refused too.
std::optional<QStringList> remoteSegments(const QString& remoteName) {
    if (remoteName.isEmpty() || isControlText(remoteName))
        return std::nullopt;
    static const QRegularExpression separator(QStringLiteral("[\\\\/]"));
    QStringList segments = remoteName.split(separator);
    // Only one leading separator is dropped, so "\\a" still holds an empty segment and is refused.
    if (segments.size() > 1 && segments.first().isEmpty())
        segments.removeFirst(); // "\name": the server's top folder
    for (const QString& s : segments) {
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
            return std::nullopt;
    }
    return segments;
}

// One send, from the worker thread's side. Everything the worker touches
// lives here; the channel only reads `cancelled`/`finished` and joins.
struct FtpJob {
    // Equal to Impl::currentId while this is the current send; a post carrying any other id is
    // dropped.
    quint64 id = 0;
    QByteArray server;     // ftp://host:port
    QByteArray folder;     // percent-encoded folders below the login folder, "/A1"
    QByteArray folderPath; // the same as the server's bytes, "A1" (empty: login folder)
    QByteArray name;       // the remote file name as the server's bytes
    QString localPath;
    long timeoutSeconds = 30;
    curl_off_t maxBytesPerSecond = 0;
    // cancelled is set by the UI thread and read in every callback; finished is set by the worker
    // as its last step.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::thread thread;
};

// UI-thread side of the channel. executing is true from execute() until the final state is
// delivered or cancel() runs. jobs owns every FtpJob whose thread has not been joined.
struct FtpChannel::Impl {
    QString host;
    bool executing = false;
    int code = 0;
    QString info;
    QString command;
    // Ids start at 1, so a currentId of 0 matches no send.
    quint64 lastId = 0;
    quint64 currentId = 0;
    SendOperation current;
    std::vector<std::unique_ptr<FtpJob>> jobs;

    // Threads of sends that have ended are joined here, on the UI thread.
    void reapFinished() {
        // A job whose thread is still running stays in the list, cancelled or not, because its
        // Transfer holds a reference to it; a job is erased only after the join.
        for (auto it = jobs.begin(); it != jobs.end();) {
            if ((*it)->finished.load()) {
                (*it)->thread.join();
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void run(FtpChannel* q, FtpJob* job);
};

namespace {

// State of one running transfer on the worker thread: follows the FTP
// conversation through libcurl's callbacks and reports each state once, in
// order, filling in any that libcurl passed without a callback.
class Transfer {
public:
    using Post =
        std::function<void(int state, int code, const QString& info, const QString& command)>;

    Transfer(FtpJob& job, Post post) : job_(job), post_(std::move(post)) {}
    ~Transfer() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // The file goes to NAME.part; only when the server holds all of it is it
    // renamed over NAME, so a broken send never replaces the last good copy.
    void run() {
        // This check comes before anything else is posted, so this failure reports only state 11.
        if (fileBeingWritten(job_.localPath)) {
            fail(RunTimeError::FileInUse, QStringLiteral("%1: 文件正在被写入").arg(job_.localPath));
            return;
        }
        if (!openLocal())
            return;
        // Resolving is posted before libcurl starts, because name resolution has no callback of
        // its own.
        reach(StateResolving);

        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                   &curl_easy_cleanup);
        CURL* curl = handle.get();
        if (!curl) {
            fail(ErrorNumber::InetInternalError,
                 QStringLiteral("libcurl: cannot create a transfer"));
            return;
        }
        // libcurl writes its failure text here during perform; failureText prefers it to the
        // generic text.
        char errors[CURL_ERROR_SIZE] = {};
        configure(curl, errors);
        const QByteArray partName = job_.name + ".part";
        const QByteArray url = job_.server + job_.folder + '/' + percent(partName);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size_));
        // The server's own count of what it stored, asked in the class folder.
        Commands sizeCheck({"SIZE " + partName});
        // POSTQUOTE runs after the upload, in the folder the URL moved into; onReplyLine turns the
        // 213 reply into serverSize_.
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, sizeCheck.list);
        if (!perform(curl, errors))
            return;
        // serverSize_ stays -1 when no 213 reply could be parsed, so that case fails here as well.
        if (serverSize_ != size_) {
            lastCommand_ = QStringLiteral("SIZE");
            fail(ErrorNumber::InetConnectionDropped,
                 QStringLiteral("服务器上的文件不完整：收到 %1 字节，应为 %2 字节")
                     .arg(serverSize_)
                     .arg(size_));
            return;
        }

        // Paths from the login folder, as the URL's are: the connection may
        // still be in the class folder or back at the top.
        const char* entry = nullptr;
        curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry);
        QByteArray base = entry ? QByteArray(entry) : QByteArray("/");
        if (!base.endsWith('/'))
            base += '/';
        // Example: entry path "/home/ftp" and folderPath "A1" give "/home/ftp/A1/"; with no entry
        // path, "/A1/".
        const QByteArray folder = job_.folderPath.isEmpty() ? base : base + job_.folderPath + '/';
        Commands rename({"RNFR " + folder + partName, "RNTO " + folder + job_.name});
        const QByteArray top = job_.server + '/';
        // With NOBODY set, the second perform on the login folder sends no file and only runs the
        // QUOTE rename.
        curl_easy_setopt(curl, CURLOPT_URL, top.constData());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        // Cleared so that the SIZE check is not sent again after the rename.
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
        curl_easy_setopt(curl, CURLOPT_QUOTE, rename.list);
        if (!perform(curl, errors))
            return;

        // The rename's success counts as the response received; reach also posts any states the
        // callbacks skipped.
        reach(StateReceived);
        reach(StateDisconnecting);
        handle.reset(); // says QUIT
        reach(StateDisconnected);
        // Posted directly rather than through reach, because Error (11) lies between 10 and 12.
        post_(StateCompleted, 0, QString::fromUtf8(lastReply_), QString());
    }

private:
    // FTP commands for CURLOPT_QUOTE / CURLOPT_POSTQUOTE.
    struct Commands {
        // Each command is copied into the list, which is freed when Commands leaves scope, after
        // the perform that uses it.
        explicit Commands(std::initializer_list<QByteArray> commands) {
            for (const QByteArray& c : commands)
                list = curl_slist_append(list, c.constData());
        }
        ~Commands() { curl_slist_free_all(list); }
        Commands(const Commands&) = delete;
        Commands& operator=(const Commands&) = delete;
        curl_slist* list = nullptr;
    };

    static QByteArray percent(const QByteArray& bytes) { return bytes.toPercentEncoding(); }

    // One request on the connection; false after reporting its failure.
    bool perform(CURL* curl, const char* errors) {
        const CURLcode result = curl_easy_perform(curl);
        // A cancelled send stops without a report, including the abort that onProgress caused.
        if (job_.cancelled.load())
            return false;
        if (result == CURLE_OK)
            return true;
        // A local read error aborts with CURLE_READ_ERROR; the errno stored by onRead reports the
        // file's own error instead of a network number.
        if (result == CURLE_READ_ERROR && readErrno_ != 0) {
            const RunTimeError e = errnoError(readErrno_, job_.localPath);
            fail(e.number(), e.description());
            return false;
        }
        fail(inetNumber(result), failureText(result, errors));
        return false;
    }

    bool openLocal() {
        const QByteArray path = QFile::encodeName(job_.localPath);
        fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
            // errno is taken before any other call can change it; a directory reports EISDIR.
            const int err = fd_ < 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : errno);
            const RunTimeError e = errnoError(err, job_.localPath);
            fail(e.number(), e.description());
            return false;
        }
        // The size comes from the descriptor that onRead sends from, so the SIZE check compares
        // against the same file.
        size_ = st.st_size;
        return true;
    }

    void configure(CURL* curl, char* errors) {
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Transfer::onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
        // Keeps libcurl from using signals for its time-outs, which it needs when transfers run on
        // threads other than the main one.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
        if (job_.maxBytesPerSecond > 0)
            curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE, job_.maxBytesPerSecond);
        // Passive mode (libcurl's default), anonymous login (libcurl's
        // default without user name), nothing created on the server.
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
        // A dead network, a silent server and a stalled upload all end.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, job_.timeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, job_.timeoutSeconds);
        // Under 1 byte per second for timeoutSeconds seconds (30 by default) ends a stalled
        // transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, job_.timeoutSeconds);
        // Progress of the conversation, and the way to abandon it.
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &Transfer::onSocket);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
        // Verbose output is what feeds onDebug the control-connection lines from which the states
        // are derived.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Transfer::onDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
        // The progress callback is turned on only so that it can abort a cancelled send.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    }

    // Example: a final "550 ..." reply is returned as it stands; otherwise the error buffer is
    // used, or libcurl's generic text for the code when the buffer is empty.
    QString failureText(CURLcode result, const char* errors) const {
        // A refusal is best explained by the server's own words.
        if (!lastReply_.isEmpty() && (lastReply_.startsWith('4') || lastReply_.startsWith('5')))
            return QString::fromUtf8(lastReply_);
        return QString::fromUtf8(*errors ? errors : curl_easy_strerror(result));
    }

    // Posts every missing state in order, so going from 1 to 4 posts 2, 3 and 4; a state already
    // reached is never posted again, and nothing is posted after a cancel.
    void reach(int state) {
        while (reached_ < state && !job_.cancelled.load())
            post_(++reached_, 0, QString::fromUtf8(lastReply_), QString());
    }

    void fail(int code, const QString& info) {
        if (!job_.cancelled.load())
            post_(StateError, code, info, lastCommand_);
    }

    // One line of the control connection from the server.
    void onReplyLine(const QByteArray& line) {
        // A final reply is three digits followed by a space or by nothing; "220-" continuation
        // lines and lines without a code are ignored.
        const bool final = line.size() >= 3 && std::isdigit(uchar(line[0])) &&
                           std::isdigit(uchar(line[1])) && std::isdigit(uchar(line[2])) &&
                           (line.size() == 3 || line[3] == ' ');
        if (!final)
            return;
        lastReply_ = line;
        // lastCommand_ is the verb sent just before, so only the reply to SIZE sets serverSize_; a
        // number that cannot be parsed gives -1.
        if (lastCommand_ == QLatin1String("SIZE") && line.startsWith("213 ")) {
            bool ok = false;
            const qint64 n = line.mid(4).trimmed().toLongLong(&ok);
            serverSize_ = ok ? n : -1;
        }
        if (reached_ < StateConnected) {
            reach(StateConnected); // the greeting
        } else if (dataDone_) {
            reach(StateReceived); // the reply to the finished upload
        } else if (storSent_ && line[0] == '1') {
            reach(StateRequestSent); // the server opens the upload
        }
    }

    // Only the first IPCXN socket posts Connecting; later calls change nothing, because reach
    // never goes back.
    static int onSocket(void* self, curl_socket_t, curlsocktype purpose) {
        auto* t = static_cast<Transfer*>(self);
        if (purpose == CURLSOCKTYPE_IPCXN)
            t->reach(StateConnecting);
        return CURL_SOCKOPT_OK;
    }

    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (type == CURLINFO_HEADER_IN) {
            // Incoming pieces need not end at line breaks; lineBuffer_ keeps the unfinished rest
            // until its newline arrives.
            t->lineBuffer_.append(data, qsizetype(size));
            qsizetype end;
            while ((end = t->lineBuffer_.indexOf('\n')) >= 0) {
                t->onReplyLine(t->lineBuffer_.left(end).trimmed());
                t->lineBuffer_.remove(0, end + 1);
            }
        } else if (type == CURLINFO_HEADER_OUT) {
            const QByteArray line(data, qsizetype(size));
            // The verb is upper-cased up to the first space: "RNFR /A1/x.part\r\n" gives "RNFR",
            // and "QUIT\r\n" gives "QUIT" once trimmed.
            t->lastCommand_ = QString::fromLatin1(line.left(line.indexOf(' ')).trimmed()).toUpper();
            if (size >= 4 && qstrnicmp(data, "STOR", 4) == 0) {
                t->storSent_ = true;
                // storSent_ lets a later 1xx reply count as RequestSent.
                t->reach(StateRequesting);
            }
        }
        return 0;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        // The first read fills in RequestSent when no 1xx reply was seen before the data started.
        t->reach(StateRequestSent);
        for (;;) {
            const ssize_t n = ::read(t->fd_, buffer, size * count);
            if (n > 0)
                return size_t(n);
            if (n == 0) {
                // At end of file all the data has been handed over; the server's next final reply
                // then marks Received.
                t->dataDone_ = true;
                t->reach(StateReceiving);
                return 0;
            }
            // EINTR retries the read; any other error aborts the transfer and leaves the errno for
            // perform.
            if (errno != EINTR) {
                t->readErrno_ = errno;
                return CURL_READFUNC_ABORT;
            }
        }
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A non-zero return makes libcurl abort the running request.
        return static_cast<Transfer*>(self)->job_.cancelled.load() ? 1 : 0;
    }

    FtpJob& job_;
    Post post_;
    int fd_ = -1;
    qint64 size_ = 0;
    // The highest state posted so far; reach counts up from here.
    int reached_ = 0;
    bool storSent_ = false;
    bool dataDone_ = false;
    int readErrno_ = 0;
    qint64 serverSize_ = -1;
    QString lastCommand_; // the verb of the last command sent
    QByteArray lineBuffer_;
    QByteArray lastReply_;
};

} // namespace

// The post lambda captures info and command by value and queues the delivery on q's thread, so
// nothing on the worker's stack is used after the post.
void FtpChannel::Impl::run(FtpChannel* q, FtpJob* job) {
    const quint64 id = job->id;
    // States travel as queued calls to the channel's thread, so they arrive
    // in the order they were posted, between the window's other events.
    auto post = [q, id](int state, int code, const QString& info, const QString& command) {
        QMetaObject::invokeMethod(
            q,
            [q, id, state, code, info, command] {
                Impl& d = *q->d;
                // Posts from a cancelled or replaced send find executing false or another
                // currentId, and are dropped.
                if (!d.executing || d.currentId != id)
                    return; // cancelled, or a send that is over
                d.info = info;
                d.command = command;
                const bool final = state == StateError || state == StateCompleted;
                if (final) {
                    // Idle before the handlers run: a handler may send again.
                    d.executing = false;
                    d.code = state == StateError ? code : 0;
                }
                Q_EMIT q->stateChanged(TransferState(state));
                if (final)
                    Q_EMIT q->finished(
                        TransferResult{d.current, state == StateCompleted, d.code, info, command});
            },
            Qt::QueuedConnection);
    };
    // An exception leaving the thread function would end the program, so it becomes an error state
    // instead.
    try {
        Transfer(*job, post).run();
    } catch (const std::exception& e) {
        post(StateError, ErrorNumber::InetInternalError, QString::fromLocal8Bit(e.what()),
             QString());
    }
    // Set last, after the Transfer has been destroyed, so a join in reapFinished never waits on
    // running work.
    job->finished.store(true);
}

FtpChannel::FtpChannel(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    initCurlOnce();
}

// Every job is flagged first, so all threads stop at their next callback, and only then joined.
FtpChannel::~FtpChannel() {
    for (auto& job : d->jobs)
        job->cancelled.store(true);
    for (auto& job : d->jobs)
        job->thread.join();
}

void FtpChannel::setRemoteHost(const QString& host) {
    d->host = host;
}

QString FtpChannel::remoteHost() const {
    return d->host;
}

void FtpChannel::execute(const SendOperation& job) {
    // Each check that can throw runs before any state changes, so a refused call leaves the
    // channel as it was.
    if (d->executing)
        throw RunTimeError(RunTimeError::TransferStillExecuting,
                           QStringLiteral("仍在执行上一个请求"));
    const auto cannotStart = [](const QString& why) {
        return RunTimeError(RunTimeError::TransferCannotConnect,
                            QStringLiteral("无法连接到远程主机：%1").arg(why));
    };

    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    // StrictMode rejects a malformed host; an empty host after trimming is refused explicitly.
    url.setHost(d->host.trimmed(), QUrl::StrictMode);
    if (d->host.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty())
        throw cannotStart(QStringLiteral("远程主机地址无效"));
    url.setPort(settings::ftpPort());

    const std::optional<QStringList> segments = remoteSegments(job.remoteName);
    if (!segments)
        throw cannotStart(QStringLiteral("远程文件名无效：%1").arg(job.remoteName));
    // Names go out in the server's encoding, as the notices are written.
    const QString encoding = settings::nameEncoding();
    QStringEncoder encode(encoding.toLatin1().constData());
    if (!encode.isValid())
        throw cannotStart(QStringLiteral("不支持的文件名编码：%1").arg(encoding));
    QList<QByteArray> names;
    for (const QString& segment : *segments) {
        QByteArray bytes = encode(segment);
        // hasError is set when a segment holds a character the configured encoding cannot
        // represent.
        if (encode.hasError())
            throw cannotStart(
                QStringLiteral("远程文件名不能用 %1 表示：%2").arg(encoding, job.remoteName));
        names << bytes;
    }

    d->reapFinished();
    auto send = std::make_unique<FtpJob>();
    FtpJob* const raw = send.get();
    raw->id = ++d->lastId;
    raw->server = "ftp://" + url.authority(QUrl::FullyEncoded).toLatin1();
    // The last segment is the file name and the rest are folders. remoteSegments always returns at
    // least one. Example: [10, 123-host.txt] gives name "123-host.txt", folder "/10" and
    // folderPath "10".
    raw->name = names.takeLast();
    for (const QByteArray& folder : names) {
        raw->folder += '/' + folder.toPercentEncoding();
        raw->folderPath += (raw->folderPath.isEmpty() ? "" : "/") + folder;
    }
    raw->localPath = job.localPath;
    raw->timeoutSeconds = settings::transferTimeoutSeconds();
    raw->maxBytesPerSecond = settings::maxSendBytesPerSecond();

    // currentId is set before the thread starts, so the thread's first post already matches.
    d->currentId = raw->id;
    d->current = job;
    d->executing = true;
    d->code = 0;
    d->info.clear();
    d->command.clear();
    // The thread starts after every field of the job is set; moving the unique_ptr into jobs does
    // not move the FtpJob the thread uses.
    raw->thread = std::thread(&Impl::run, this, raw);
    d->jobs.push_back(std::move(send));
    // Emitted directly inside execute, so handlers of started() run before any queued state of
    // this send when execute is called on the channel's thread.
    Q_EMIT started();
}

bool FtpChannel::stillExecuting() const {
    return d->executing;
}

int FtpChannel::responseCode() const {
    return d->code;
}

QString FtpChannel::responseInfo() const {
    return d->info;
}

QString FtpChannel::failedCommand() const {
    return d->command;
}

// Only the current job is flagged; its thread runs until its next callback and is joined later.
// Its posts are dropped, so no finished() follows.
void FtpChannel::cancel() {
    if (!d->executing)
        return;
    for (auto& job : d->jobs) {
        if (job->id == d->currentId)
            job->cancelled.store(true);
    }
    d->executing = false;
    d->currentId = 0;
}

} // namespace lumora
