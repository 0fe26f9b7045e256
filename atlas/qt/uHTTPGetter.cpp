/*
 * Downloads a URL on a worker thread and delivers the text, or a message beginning with "ERROR",
 * to the thread that owns the getter. Get starts the thread, whose run stores what Fetch returns;
 * the queued ThreadEnded then copies that result and calls the completion. The two threads share
 * the atomic stop flag while the fetch runs, and the result string is read after the worker has
 * ended. Cancel sets the flag and lets go of the thread, which is then deleted on its own.
 */
#include "atlas/qt/uHTTPGetter.h"

#include "atlas/uWebUProvider.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

namespace {
// The stop flag and the size cap are tested between blocks, so this bounds the work done after a
// stop.
constexpr int kBlockBytes = 1024;
// Bytes waiting in the reply's own buffer before the line is paused.
constexpr qint64 kReplyBufferBytes = 1 << 20;
// Setting the stop flag wakes nothing, so while the server is silent this interval decides how
// soon a stop is noticed.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

std::string ErrorText(const QString& text) { return "ERROR - " + text.toStdString(); }
} // namespace

THTTPGetterThread::THTTPGetterThread(std::string url, int timeoutMs, int wholeMs)
    : url_(std::move(url)), timeoutMs_(timeoutMs), wholeMs_(wholeMs) {}

// An exception leaving a thread's run would end the program, so it is turned into an error result
// here.
void THTTPGetterThread::run() {
    try {
        result_ = Fetch();
    } catch (...) {
        result_ = "ERROR - No data";
    }
}

std::string THTTPGetterThread::Fetch() {
    // Made here and not in the constructor, so that the manager, its reply and the timers belong
    // to the worker thread and are driven by the event loop below.
    QNetworkAccessManager manager;
    const QUrl url(QString::fromStdString(url_));
    if (!url.isValid()) return "ERROR - Server not found";
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("MyAgent"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Plain bytes, so that the length the server announces is the length read.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(timeoutMs_);
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(kReplyBufferBytes);
    QByteArray bytes;
    bool tooLarge = false, tooLong = false;
    // Whatever the server sends, the reply stays within its cap; an answer that passes it is a failure.
    const auto take = [&] {
        while (!stop_ && !tooLarge && reply->bytesAvailable() > 0) {
            const QByteArray block = reply->read(kBlockBytes);
            // Tested before the block is appended, so bytes stays within the cap: 33,554,000 held
            // plus a block of 1,024 passes 33,554,432, and the block is dropped.
            tooLarge = bytes.size() + block.size() > kMaxCatalogReplyBytes;
            if (tooLarge) reply->abort();
            else bytes += block;
        }
    };
    QEventLoop loop;
    QTimer poll;
    QObject::connect(reply, &QNetworkReply::readyRead, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (stop_) reply->abort();
    });
    // The transfer time-out restarts with every byte; this one does not.
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, [&] {
        tooLong = true;
        reply->abort();
    });
    poll.start(kStopPoll);
    whole.start(wholeMs_);
    // A reply that has already finished may have no signal left to end the loop.
    if (!reply->isFinished()) loop.exec();
    poll.stop();
    whole.stop();
    // Collects what came in after the last readyRead; an aborted reply is closed and has nothing
    // to read.
    if (!stop_ && !tooLarge && !tooLong && reply->isOpen()) take();
    const std::unique_ptr<QNetworkReply> done(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // The fetch's own reasons are tested first, because each of them aborts the reply and would
    // otherwise be reported as a time-out through OperationCanceledError.
    if (stop_) return "ERROR - Stopped";
    if (tooLarge) return "ERROR - Reply too large";
    if (tooLong) return "ERROR - Time-out";
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        return "ERROR - Time-out";
    if (reply->error() != QNetworkReply::NoError) return ErrorText(reply->errorString());
    if (status >= 400) return ErrorText("HTTP " + QString::number(status));
    // A server may announce no length at all; then the size cannot be checked and the answer is
    // accepted.
    if (length.isValid() && length.toLongLong() != bytes.size()) return "ERROR - Incomplete reply";
    return bytes.toStdString();
}

THTTPGetter::THTTPGetter(int timeoutMs, int wholeMs) : timeoutMs_(timeoutMs), wholeMs_(wholeMs) {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

// Cancel clears thread_, so the pointer is kept for the wait. The deletion is only posted, which
// leaves the object valid here, and the wait is bounded so that closing does not hang on a slow
// network.
THTTPGetter::~THTTPGetter() {
    THTTPGetterThread* thread = thread_;
    Cancel();
    if (thread != nullptr) thread->wait(100);
}

std::string THTTPGetter::QueryUrl(bool blue, double maxMagnitude, double dec, double ra) const {
    return BuildUsnoBQuery(blue, maxMagnitude, dec, ra);
}

// While a fetch is running a new request is dropped and its completion is not called, so callers
// look at Running or call Cancel first.
void THTTPGetter::Get(const std::string& url, std::function<void()> done) {
    if (thread_ != nullptr) return;
    done_ = std::move(done);
    thread_ = new THTTPGetterThread(url, timeoutMs_, wholeMs_);
    // Queued: the getter lives on the user-interface thread, and the result is read there.
    connect(thread_, &QThread::finished, this, &THTTPGetter::ThreadEnded, Qt::QueuedConnection);
    thread_->start();
}

// An empty result counts as an error, which also covers a getter that has fetched nothing yet.
bool THTTPGetter::IsError() const { return result_.empty() || result_.starts_with("ERROR"); }

void THTTPGetter::Cancel() {
    if (thread_ == nullptr) return;
    thread_->Stop();
    Detach();
}

void THTTPGetter::Detach() {
    done_ = nullptr;
    disconnect(thread_, nullptr, this, nullptr);
    // The thread frees itself once it has ended, whoever is left to notice.
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    // If the thread ended before the connection above was made, its signal has passed and the
    // deletion must be asked for here; asking twice does no harm.
    if (thread_->isFinished()) thread_->deleteLater();
    thread_ = nullptr;
}

void THTTPGetter::ThreadEnded() {
    // A notice queued before Cancel can still arrive, even after a new Get, and must not be taken
    // for the end of the current thread.
    if (thread_ == nullptr || sender() != thread_) return;
    thread_->wait();
    result_ = thread_->Result();
    thread_->deleteLater();
    thread_ = nullptr;
    // The completion is moved out and thread_ cleared before the call, so that the completion can
    // itself start the next Get.
    auto done = std::move(done_);
    done_ = nullptr;
    try {
        if (done) done();
    } catch (...) {
        // A failing completion leaves the getter idle all the same.
    }
}

THTTPGetter& CatalogGetter() {
    static THTTPGetter getter;
    return getter;
}
