#pragma once
// The star atlas' HTTP fetch of the online catalogue: one request at a time on a thread of its
// own; the completion runs on the user-interface thread once the thread has ended.
#include "atlas/uCatalogDownload.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>

// The most a catalogue answer may hold: its largest field is a few MB.
inline constexpr qsizetype kMaxCatalogReplyBytes = 32 << 20;

// One fetch of a URL; the object frees itself once its thread has ended and nobody holds it. It
// fails when the server is silent for timeoutMs, when the whole fetch takes wholeMs, and when the
// reply passes kMaxCatalogReplyBytes.
class THTTPGetterThread : public QThread {
    Q_OBJECT
public:
    THTTPGetterThread(std::string url, int timeoutMs, int wholeMs);
    // Makes the fetch stop after its current block; a stopped fetch keeps an "ERROR" result.
    void Stop() { stop_ = true; }
    // Valid once the thread has ended.
    const std::string& Result() const { return result_; }

protected:
    void run() override;

private:
    std::string Fetch();

    std::string url_;
    int timeoutMs_;
    int wholeMs_;
    std::atomic<bool> stop_ = false;
    std::string result_ = "ERROR - No data";
};

class THTTPGetter : public QObject, public TCatalogDownload {
    Q_OBJECT
public:
    explicit THTTPGetter(int timeoutMs = 30000, int wholeMs = 120000);
    ~THTTPGetter() override;

    std::string QueryUrl(bool blue, double maxMagnitude, double dec, double ra) const override;
    void Get(const std::string& url, std::function<void()> done) override;
    bool IsError() const override;
    // Stops the running fetch and forgets it: its completion never runs and the getter is idle.
    void Cancel() override;
    std::string Result() const override { return result_; }
    bool Running() const { return thread_ != nullptr; }

private:
    void ThreadEnded();
    void Detach();

    THTTPGetterThread* thread_ = nullptr;
    std::function<void()> done_;
    std::string result_;
    int timeoutMs_;
    int wholeMs_;
};

// The program's getter of the online catalogue.
THTTPGetter& CatalogGetter();
