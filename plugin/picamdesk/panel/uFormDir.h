#pragma once
// The plug-in's folder dialog: a drive box bound to a folder list, the path edit and a button that
// creates the typed folder. The caller reads the list's folder after OK, which takes a typed one.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TMyDirListBox;
class TMyDrvComboBox;

class TFormDir : public QDialog {
public:
    explicit TFormDir(QWidget* owner = nullptr);

    TMyDrvComboBox* DriveBox = nullptr;
    TMyDirListBox* DirList = nullptr;
    QLineEdit* PathEdit = nullptr;
    QPushButton* CreateButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // OK: a typed folder becomes the list's folder; one that does not exist is refused with a
    // message and the dialog stays.
    void Confirm();
    // Makes the typed folder and moves the list there; on failure the edit shows the list's folder.
    void CreateFolder();

private:
    void ShowListFolder();
    void PathTyped();
};
