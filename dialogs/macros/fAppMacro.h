#pragma once
// "Apply Macro": the images of a batch (files from the browser, open windows, dropped files and
// folders), the macro slot and the output options; ApplyMacroToImages runs the batch.
#include "dialogs/macros/AppMacroRules.h"
#include "views/DocumentServices.h"

#include <QDialog>

#include <array>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTreeWidget;
class TMyDirListBox;
class TMyDrvComboBox;
class TMyFilComboBox;
struct TMacroProcessor;

class TFormAppMacro : public QDialog, public TImageEntryList {
    Q_OBJECT
public:
    explicit TFormAppMacro(QWidget* parent = nullptr);
    ~TFormAppMacro() override;

    // The file filter of the browser ("caption|patterns|...").
    void SetFilter(const std::string& filter);
    // The folder's files by the filter's mask, then the open windows.
    void ReadFolder();
    void SetFolder(const std::string& folder);
    // The selected items of the file list, in order.
    void AddSelectedFiles();
    // Every file of the folder that fits the filter box.
    void AddFolder(const std::string& folder);
    // Dropped names: a single folder adds its files, else each file that fits the filter box.
    void AddDroppedNames(const std::vector<std::string>& names);
    void DeleteSelected();
    void DeleteAll();
    // "..." beside the folder edit: the folder chooser from the edit's folder.
    void ChooseOutputFolder();
    void RemoveImageEntry(const std::string& caption) override;
    const std::vector<TMacroImageEntry>& Entries() const { return entries_; }
    // The run state from the controls.
    void FillRunState(TMacroProcessor& run) const;
    void accept() override;

    QListWidget* LBFiles() const { return files_; }
    TMyDirListBox* LBDir() const { return dir_; }
    TMyFilComboBox* CBFilter() const { return filter_; }
    QTreeWidget* LvImg() const { return images_; }
    QRadioButton* Macro(int slot) const { return macros_[static_cast<size_t>(slot)]; }
    QCheckBox* CBRename() const { return rename_; }
    QLineEdit* EdFileSeq() const { return prefix_; }
    QLineEdit* EdFileNum() const { return number_; }
    QRadioButton* RBMemory() const { return memory_; }
    QRadioButton* RBDisk() const { return disk_; }
    QRadioButton* RBFolder() const { return folder_; }
    QLineEdit* EdFileFolder() const { return folderEdit_; }
    QComboBox* CBFileFormat() const { return format_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void AddEntries(const std::vector<TMacroImageEntry>& added);
    void RefreshEnabling();
    void ShowEntryCaption();
    bool EditKey(QObject* watched, QKeyEvent& key);
    bool ListDrop(QObject* watched, QEvent& event);

    TMyDrvComboBox* drive_;
    TMyDirListBox* dir_;
    TMyFilComboBox* filter_;
    QListWidget* files_;
    QGroupBox* input_;
    QTreeWidget* images_;
    QButtonGroup* macroGroup_;
    std::array<QRadioButton*, 5> macros_{};
    QCheckBox* rename_;
    QLineEdit* prefix_;
    QLineEdit* number_;
    QRadioButton* memory_;
    QRadioButton* disk_;
    QRadioButton* folder_;
    QLineEdit* folderEdit_;
    QComboBox* format_;
    std::vector<TMacroImageEntry> entries_;
};

// The command: the dialog (made on first use, kept) shown when interactive, stopping unless
// confirmed; then the batch from the dialog's state.
void ApplyMacroToImages(TMacroProcessor& run, bool interactive);
