// The pieces of a calibration run that stand alone: the ranking list, the opener thread, the log
// texts, the master frames and AVI frames.
#include "engine/Preprocessor.h"

#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "core/LibDateFormat.h"
#include "core/LibLang.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"
#include "core/uAvi.h"
#include "core/uBmpMng.h"
#include "engine/CombineFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

int TOrderedList::AddAndRank(float value) {
    const auto at = std::upper_bound(values_.begin(), values_.end(), value);
    const auto index = at - values_.begin();
    if (values_.size() == values_.capacity()) values_.reserve(values_.capacity() * 2);
    values_.insert(values_.begin() + index, value);
    return static_cast<int>(std::nearbyint((index + 0.5) * 100 / static_cast<double>(values_.size())));
}

TOpenerThread::TOpenerThread() : thread_([this] { Run(); }) {}

TOpenerThread::~TOpenerThread() {
    {
        std::lock_guard lock(lock_);
        terminated_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TOpenerThread::Run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return request_ || terminated_; });
        if (terminated_) return;
        const std::string fileName = fileName_;
        lock.unlock();
        auto image = std::make_unique<TQImage>();
        try {
            LoadImageFile(fileName, nullptr, *image);
        } catch (const std::exception&) {
            image->AddFlags(sfNoMemory);
        }
        lock.lock();
        image_ = std::move(image);
        request_ = false;
        changed_.notify_all();
    }
}

void TOpenerThread::RequestOpen(const std::string& fileName) {
    if (fileName.empty() || fileName[0] == '#') return;
    std::unique_lock lock(lock_);
    if (fileName == fileName_ && !handedOver_) return;
    WaitDone(lock);
    image_.reset();
    fileName_ = fileName;
    handedOver_ = false;
    request_ = true;
    changed_.notify_all();
}

void TOpenerThread::WaitDone(std::unique_lock<std::mutex>& lock) const {
    changed_.wait(lock, [this] { return !request_; });
}

std::unique_ptr<TQImage> TOpenerThread::WaitImage() {
    std::unique_lock lock(lock_);
    WaitDone(lock);
    handedOver_ = true;
    return std::move(image_);
}

void TOpenerThread::DiscardImage() {
    std::unique_lock lock(lock_);
    WaitDone(lock);
    image_.reset();
}

std::string NowTimeText(double localJulianDate) {
    std::string text = FormatJulianDate("hh:nn:ss.zzz", localJulianDate);
    if (!text.empty()) text.back() = ' ';
    return text;
}

std::string FileInFolder(const std::string& path, const std::string& folder) {
    return IncludeBackslash(folder) + std::filesystem::path(path).filename().string();
}

namespace {

std::string MasterMethodName(int method) {
    switch (method) {
    case mmMedian: return "Median";
    case mmAverage: return "Average";
    case mmSigma: return "Sigma";
    default: return "";
    }
}

} // namespace

void LogFrameList(const std::vector<std::string>& files, int method, std::vector<std::string>& log,
                  const std::string& title) {
    const int count = static_cast<int>(files.size());
    const std::string name = MasterMethodName(method);
    const std::string shown = count < 2 || name.empty() ? "" : TranslateString(name) + " ";
    log.emplace_back("");
    log.push_back(TranslateString(title) + " (" + shown + std::to_string(count) + ")");
    log.insert(log.end(), files.begin(), files.end());
}

std::unique_ptr<TQImage> BuildMasterFrame(const std::vector<std::string>& files, int method,
                                          const std::string& spillFolder) {
    std::string list;
    for (const std::string& file : files) list += file + "\n";
    std::unique_ptr<TQImage> master;
    if (method == mmAverage)
        master = AverageFiles(list);
    else
        master = CombineFilesSigma(list, spillFolder, 500, method == mmSigma);
    if (master == nullptr) ShowErrorMessage(TranslateString("Error"), TranslateString("Images are not the same size"));
    return master;
}

std::unique_ptr<TQImage> AviFrameToImage(TAvi& avi, int frame) {
    if (!avi.ReadFrame(frame)) return nullptr;
    auto image = std::make_unique<TQImage>();
    try {
        image->Allocate(avi.Frame().Width(), avi.Frame().Height(), BitmapIsColor(avi.Frame()));
    } catch (const EImageOutOfMemory&) {
        return nullptr;
    }
    image->CopyFromBitmap(avi.Frame(), true);
    image->CalcMinMax();
    image->CalcBackground();
    image->SetVisu(0, 0, 255);
    return image;
}
