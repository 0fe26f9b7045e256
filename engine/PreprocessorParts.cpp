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
#include <chrono>
#include <cmath>
#include <filesystem>

int TOrderedList::AddAndRank(float value) {
    const auto at = std::upper_bound(values_.begin(), values_.end(), value);
    const auto index = at - values_.begin();
    if (values_.size() == values_.capacity()) values_.reserve(values_.capacity() * 2);
    values_.insert(values_.begin() + index, value);
    return static_cast<int>(std::nearbyint((index + 0.5) * 100 / static_cast<double>(values_.size())));
}

namespace {

constexpr auto kOpenerPoll = std::chrono::milliseconds(10);

} // namespace

TOpenerThread::TOpenerThread() : thread_([this] { Run(); }) {}

TOpenerThread::~TOpenerThread() {
    terminated_.store(true, std::memory_order_release);
    thread_.join();
}

void TOpenerThread::Run() {
    while (!terminated_.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(kOpenerPoll);
        if (!request_.load(std::memory_order_acquire)) continue;
        auto image = std::make_unique<TQImage>();
        try {
            LoadImageFile(fileName_, nullptr, *image);
        } catch (const std::exception&) {
            image->AddFlags(sfNoMemory);
        }
        image_ = std::move(image);
        request_.store(false, std::memory_order_release);
    }
}

void TOpenerThread::RequestOpen(const std::string& fileName) {
    if (fileName.empty() || fileName[0] == '#') return;
    if (fileName == fileName_ && !handedOver_) return;
    WaitDone();
    image_.reset();
    fileName_ = fileName;
    handedOver_ = false;
    request_.store(true, std::memory_order_release);
}

void TOpenerThread::WaitDone() const {
    while (request_.load(std::memory_order_acquire)) std::this_thread::sleep_for(kOpenerPoll);
}

std::unique_ptr<TQImage> TOpenerThread::WaitImage() {
    WaitDone();
    handedOver_ = true;
    return std::move(image_);
}

void TOpenerThread::DiscardImage() {
    WaitDone();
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
