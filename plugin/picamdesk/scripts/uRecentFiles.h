#pragma once
// The favourite script files of the panel's script page: the last four opened or saved, most
// recent first, kept in a plain list file of one path per line.
#include <functional>
#include <string>
#include <vector>

class QMenu;

class TRecentFiles {
public:
    static constexpr int kMaxEntries = 4;
    explicit TRecentFiles(std::string listFile) : file_(std::move(listFile)) {}

    // A listed path (compared without case) swaps places with the first entry; a new one goes
    // first and pushes the oldest out.
    void Add(const std::string& path);
    // False when the list file cannot be read; the list then stays as it was.
    bool Load();
    // Writes the list file only after a change; a write failure is ignored.
    void Save();
    int Count() const { return static_cast<int>(items_.size()); }
    // Empty out of range.
    std::string Item(int n) const;
    bool Changed() const { return changed_; }
    // Item n of the menu (made with tag n when missing) shows entry n's file name and calls
    // onClick with n; items are never removed.
    void FillMenu(QMenu& menu, const std::function<void(int)>& onClick) const;

private:
    std::string file_;
    std::vector<std::string> items_;
    bool changed_ = false;
};
