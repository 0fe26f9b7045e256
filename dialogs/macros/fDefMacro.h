#pragma once
// "Define macro": the titles and operation lists of the four macro slots. Edits change the slots
// at once; OK writes the file, any other close reads the slots back from it.
#include "dialogs/uDialogServices.h"

#include <QDialog>

#include <array>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;

class TFormDefMacro : public QDialog, public TMacroEditorDialog {
    Q_OBJECT
public:
    explicit TFormDefMacro(QWidget* parent = nullptr);

    void Execute(TVelmoDocument* document) override;
    void FillLists();
    // Adds the operation of that code to slot 1..4 (asking its parameters) when it has room.
    void AddOperation(int slot, int code);
    void DeleteSelected(int slot);
    void DeleteAll(int slot);
    void done(int result) override;

    QTabWidget* Pages() const { return pages_; }
    QLineEdit* Title(int slot) const { return titles_[slot - 1]; }
    QTreeWidget* List(int slot) const { return lists_[slot - 1]; }
    QListWidget* Operations() const { return lbfil_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int ActiveSlot() const;
    void PopupMenu(int slot, const QPoint& at);

    QTabWidget* pages_;
    std::array<QLineEdit*, 4> titles_{};
    std::array<QTreeWidget*, 4> lists_{};
    QListWidget* lbfil_;
    TVelmoDocument* document_ = nullptr;
};

// Installs the define-macro door in DialogServices().
void InstallMacroDialogs();
