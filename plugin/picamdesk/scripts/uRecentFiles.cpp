#include "plugin/picamdesk/scripts/uRecentFiles.h"

#include "core/LibSafeFile.h"
#include "views/controls/QtText.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <filesystem>
#include <fstream>
#include <utility>

void TRecentFiles::Add(const std::string& path) {
    changed_ = true;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (Q(items_[i]).compare(Q(path), Qt::CaseInsensitive) == 0) {
            std::swap(items_[i], items_[0]);
            return;
        }
    }
    items_.insert(items_.begin(), path);
    if (items_.size() > static_cast<size_t>(kMaxEntries)) items_.pop_back();
}

bool TRecentFiles::Load() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return false;
    std::vector<std::string> items;
    for (std::string line; std::getline(in, line) && items.size() < static_cast<size_t>(kMaxEntries);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) items.push_back(line);
    }
    items_ = std::move(items);
    changed_ = false;
    return true;
}

void TRecentFiles::Save() {
    if (!changed_) return;
    std::string text;
    for (const std::string& item : items_) text += item + '\n';
    // A list that could not be written is tried again at the next save.
    changed_ = !WriteFileReplacing(file_, text);
}

std::string TRecentFiles::Item(int n) const {
    return n >= 0 && n < Count() ? items_[static_cast<size_t>(n)] : std::string();
}

void TRecentFiles::FillMenu(QMenu& menu, const std::function<void(int)>& onClick) const {
    for (int n = 0; n < Count(); ++n) {
        const QList<QAction*> actions = menu.actions();
        QAction* item = n < actions.size() ? actions[n] : menu.addAction(QString());
        item->setData(n);
        item->setText(Q(std::filesystem::path(items_[static_cast<size_t>(n)]).filename().string()));
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        QObject::connect(item, &QAction::triggered, item, [onClick, n] { onClick(n); });
    }
}
