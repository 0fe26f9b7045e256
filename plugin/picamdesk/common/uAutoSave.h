#pragma once
// The values of one window's tagged controls (dynamic property "tag" 1 to 99 above the base) in
// a small text file of the per-user folder, one "%.4d->value" line each, then the window's
// integer and text.
#include "views/controls/SettingsWriter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

class TAutoSave {
public:
    int Tag = 1000;
    int TagInteger = 0;
    std::string TagString;

    // The store text of the window's controls as it stands.
    std::string StoreText(const QWidget& window) const;
    // Written only when it differs from the file; errors are ignored.
    void SaveToFile(const std::string& fileName, const QWidget& window) const;
    // Also takes the lines of the program's dialog-value store meant for this window; errors
    // are ignored.
    void LoadFromFile(const std::string& fileName, QWidget& window);
    static std::string FilePath(const std::string& fileName);
    // From now on the file is also written soon after the window's values change, so that a crash
    // keeps them; before puts the window's own values into TagInteger and TagString first. A
    // change is a new value of a tagged control, a press of one of the window's buttons (the
    // window's own values follow what they do), or a new value of one of the controls watched.
    void WriteWhenChanged(const std::string& fileName, QWidget& window, std::function<void()> before = {},
                          const std::vector<QWidget*>& watched = {});
    // A value of the window's own has changed.
    void MarkChanged();
    // The writer that WriteWhenChanged made; null before.
    const TSettingsWriter* Writer() const { return writer_.get(); }

private:
    std::unique_ptr<TSettingsWriter> writer_;
};
