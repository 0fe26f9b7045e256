#include "views/controls/SettingsWriter.h"

#include <utility>

TSettingsWriter::TSettingsWriter(QObject* owner, TText text, TWrite write)
    : text_(std::move(text)), write_(std::move(write)), written_(text_()), timer_(new QTimer(owner)) {
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { Look(); });
    timer_->start(kSettingsLookMs);
}

TSettingsWriter::~TSettingsWriter() { delete timer_.data(); }

bool TSettingsWriter::Look() {
    std::string text = text_();
    if (text == written_) {
        seen_.clear();
        return false;
    }
    if (text != seen_) {
        seen_ = std::move(text);
        return false;
    }
    write_(text);
    written_ = std::move(text);
    seen_.clear();
    return true;
}

std::string TSettingsWriter::Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).push_back('\n');
    return text;
}
