#pragma once
// Providers and an online download that the chart tests steer: each records what the chart asks.
#include "atlas/uCatalogDownload.h"
#include "atlas/uChartView.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// What one provider was asked; it outlives the provider, so calls after Close are counted.
struct TProviderLog {
    int Searches = 0;
    double Limit = 0;
    int Start = 0;
    int MaxCount = 0;
    bool Closed = false;
    int CallsAfterClose = 0;
};

class TFakeProvider : public TSkyProvider {
public:
    TFakeProvider(std::shared_ptr<TProviderLog> log, std::vector<TSkyItem> items)
        : log_(std::move(log)), items_(std::move(items)) {}
    bool Open() override { return true; }
    bool Close() override {
        log_->Closed = true;
        return true;
    }
    int Search(TSkyHit* hits, int, double, double, double, double, double limit, double, int start,
               int maxCount) override {
        if (log_->Closed) ++log_->CallsAfterClose;
        ++log_->Searches;
        log_->Limit = limit;
        log_->Start = start;
        log_->MaxCount = maxCount;
        StatusText = Status;
        int n = 0;
        for (; n < static_cast<int>(items_.size()) && n < maxCount; ++n) hits[start + n] = TSkyHit{-9999, -9999, this, n};
        return n;
    }
    int GetItem(int index, TSkyItem& item) override {
        if (log_->Closed) ++log_->CallsAfterClose;
        item = items_[index];
        return 1;
    }
    std::string Status;

protected:
    std::shared_ptr<TProviderLog> log_;
    std::vector<TSkyItem> items_;
};

// The online catalogue: no stars until a reply with "stars" arrived for the area.
class TFakeOnlineProvider : public TFakeProvider {
public:
    using TFakeProvider::TFakeProvider;
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude, double limit,
               double julianDate, int start, int maxCount) override {
        std::string& reply = OnlineCatalogReply();
        if (!reply.empty()) {
            hasArea_ = reply.find("stars") != std::string::npos;
            if (hasArea_) reply.clear();
        }
        Status = hasArea_ ? "" : "NEED_DOWNLOAD";
        const int n = TFakeProvider::Search(hits, capacity, ra, dec, radius, minMagnitude, limit, julianDate, start,
                                            maxCount);
        return hasArea_ ? n : 0;
    }

private:
    bool hasArea_ = false;
};

class TFakeDownload : public TCatalogDownload {
public:
    std::string QueryUrl(bool blue, double maxMagnitude, double dec, double ra) const override {
        return std::string(blue ? "blue " : "red ") + std::to_string(maxMagnitude) + " " + std::to_string(dec) + " " +
               std::to_string(ra);
    }
    void Get(const std::string& url, std::function<void()> done) override {
        Urls.push_back(url);
        done_ = std::move(done);
    }
    bool IsError() const override { return result_.empty() || result_.rfind("ERROR", 0) == 0; }
    void Cancel() override { ++Cancels; }
    std::string Result() const override { return result_; }
    // The request ends with that result.
    void Complete(const std::string& result) {
        result_ = result;
        auto done = std::move(done_);
        done_ = nullptr;
        if (done) done();
    }

    std::vector<std::string> Urls;
    int Cancels = 0;

private:
    std::function<void()> done_;
    std::string result_;
};

inline TSkyItem FakeStar(double ra, double dec, float magnitude) {
    TSkyItem item;
    item.RA = ra;
    item.Dec = dec;
    item.Magnitude = magnitude;
    item.Kind = kSkyStar;
    return item;
}
