#pragma once
// Owner-drawn folder list, drive box, filter box and file list. "Drives" are mount points, the
// system drive is "/".
#include "views/controls/DirCompoRules.h"

#include <QComboBox>
#include <QListView>
#include <QListWidget>

#include <functional>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class TMyFileListBox;

class TMyDirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TMyDirListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    void SetDirectory(const QString& path);
    void SetDirLabel(QLabel* label);
    void SetFileList(TMyFileListBox* list);
    // The folder an item stands for.
    QString ItemPath(const QListWidgetItem& item) const;

signals:
    void Change();

private:
    QString directory_;
    QLabel* dirLabel_ = nullptr;
    TMyFileListBox* fileList_ = nullptr;
};

enum class TTextCase { Lower, Upper };

class TMyDrvComboBox : public QComboBox {
    Q_OBJECT
public:
    using TDriveSource = std::function<std::vector<TDriveEntry>()>;

    explicit TMyDrvComboBox(QWidget* parent = nullptr);

    // Where the drive list comes from; by default the mounted volumes.
    void SetDriveSource(TDriveSource source);
    QString Drive() const;
    void SetDrive(const QString& root);
    void SetDirList(TMyDirListBox* list);
    TTextCase TextCase() const { return textCase_; }
    void SetTextCase(TTextCase textCase);
    // Rebuilds the list and selects the same drive again, or "/" when it no longer has its root folder.
    void RefreshDrives();
    // The box shows its folder list's folder and takes a typed one (Enter): the list goes there and
    // the box selects its drive; a folder that does not exist is refused with a message.
    void AcceptTypedFolders();
    // What Enter does in the box; false (with the message) when the folder does not exist.
    bool GoToTypedFolder();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    void ShowListFolder();

    TDriveSource source_;
    std::vector<TDriveEntry> drives_;
    TMyDirListBox* dirList_ = nullptr;
    TTextCase textCase_ = TTextCase::Lower;
};

class TMyFilComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TMyFilComboBox(QWidget* parent = nullptr);

    QString Filter() const { return filter_; }
    // "Text|mask|Text|mask", the masks ";"-separated.
    void SetFilter(const QString& filter);
    QString Mask() const;
    void SetFileList(TMyFileListBox* list);

private:
    QString filter_;
    TMyFileListBox* fileList_ = nullptr;
};

class TMyFileListBox : public QListView {
    Q_OBJECT
public:
    explicit TMyFileListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    void SetDirectory(const QString& path);
    QString Mask() const { return mask_; }
    void SetMask(const QString& mask);
    bool ShowGlyphs() const { return showGlyphs_; }
    void SetShowGlyphs(bool on);
    bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }
    void SetMultiSelect(bool on);
    void SetFileEdit(QLineEdit* edit) { fileEdit_ = edit; }
    // Full path of the current file, empty when none.
    QString FileName() const;
    QStringList FileNames() const; // names listed, in their order
    QFileSystemModel* Model() const { return model_; }

signals:
    void Change();

private:
    QFileSystemModel* model_;
    QString directory_;
    QString mask_ = "*";
    bool showGlyphs_ = false;
    QLineEdit* fileEdit_ = nullptr;
};
