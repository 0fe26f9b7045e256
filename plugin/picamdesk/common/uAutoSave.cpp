#include "plugin/picamdesk/common/uAutoSave.h"

#include "core/LibAutosave.h"
#include "core/LibFolders.h"
#include "core/LibNumText.h"
#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "views/controls/AutosaveForm.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

#include <fstream>
#include <iterator>

namespace {

constexpr int kIntegerLine = 9990, kStringLine = 9991;

int TagOf(const QWidget& control) { return control.property("tag").toInt(); }

// A control of the window itself, not of another window it owns (those keep their own store).
bool OwnControl(const QWidget& control, const QWidget& window) {
    if (control.isWindow()) return false;
    for (const QWidget* parent = control.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (parent == &window) return true;
        if (parent->isWindow()) return false;
    }
    return false;
}

} // namespace

std::string TAutoSave::FilePath(const std::string& fileName) {
    return GetConfigFolder(kProductFolderName) + fileName;
}

std::string TAutoSave::StoreText(const QWidget& window) const {
    std::string text;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const int tag = TagOf(*control);
        if (tag <= Tag || tag > Tag + 99 || !OwnControl(*control, window)) continue;
        if (const auto value = StoredValue(*control)) text += FormatIntZeroPadded(tag, 4) + "->" + *value + "\n";
    }
    return text + FormatInt(kIntegerLine) + "->" + FormatInt(TagInteger) + "\n" + FormatInt(kStringLine) + "->" +
           TagString + "\n";
}

void TAutoSave::SaveToFile(const std::string& fileName, const QWidget& window) const {
    const std::string path = FilePath(fileName);
    const std::string text = StoreText(window);
    std::ifstream present(path, std::ios::binary);
    if (present && std::string(std::istreambuf_iterator<char>(present), {}) == text) return;
    present.close();
    if (std::string error; !WriteFileReplacing(path, text, &error)) ShowErrorMessage("Settings", error);
}

void TAutoSave::WriteWhenChanged(const std::string& fileName, QWidget& window, std::function<void()> before,
                                 const std::vector<QWidget*>& watched) {
    writer_ = std::make_unique<TSettingsWriter>(
        &window,
        [this, &window, before = std::move(before)] {
            if (before) before();
            return StoreText(window);
        },
        [path = FilePath(fileName)](const std::string& text) {
            if (std::string error; !WriteFileReplacing(path, text, &error)) ShowErrorMessage("Settings", error);
        });
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!OwnControl(*control, window)) continue;
        if (const int tag = TagOf(*control); tag > Tag && tag <= Tag + 99) writer_->MarkOnValueOf(*control);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            writer_->MarkOn(button, &QAbstractButton::clicked);
    }
    for (QWidget* control : watched) writer_->MarkOnValueOf(*control);
}

void TAutoSave::MarkChanged() {
    if (writer_) writer_->MarkChanged();
}

void TAutoSave::LoadFromFile(const std::string& fileName, QWidget& window) {
    std::ifstream in(FilePath(fileName), std::ios::binary);
    const std::string windowName = window.objectName().toUpper().toStdString();
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() <= 5) continue;
        if (line.compare(4, 2, "->") == 0) {
            int32_t tag = 0;
            if (!TryParseInt(line.substr(0, 4), tag)) continue;
            const std::string value = line.substr(6);
            if (tag == kIntegerLine) {
                TagInteger = static_cast<int>(ParseIntOr(value, 0));
            } else if (tag == kStringLine) {
                TagString = value;
            } else {
                for (QWidget* control : window.findChildren<QWidget*>())
                    if (TagOf(*control) == tag && OwnControl(*control, window)) SetStoredValue(*control, value);
            }
            continue;
        }
        const size_t percent = line.find('%');
        std::string form, control;
        if (percent != std::string::npos && TAutosaver::DecodeControlKey(line.substr(0, percent), form, control) &&
            form == windowName)
            SetControlValue(window, control, line.substr(percent + 1));
    }
}
