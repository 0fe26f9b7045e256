#include "plugin/picamdesk/panel/uFormDir.h"

#include "core/LibUiHooks.h"
#include "views/controls/DirCompo.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

void SetEditColour(QLineEdit& edit, Qt::GlobalColor colour) {
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Text, colour);
    edit.setPalette(palette);
}

} // namespace

TFormDir::TFormDir(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Directory:");
    DriveBox = new TMyDrvComboBox(this);
    DirList = new TMyDirListBox(this);
    PathEdit = new QLineEdit(this);
    CreateButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QString(), this);
    CreateButton->setToolTip("Create directory");
    CreateButton->setEnabled(false);
    OkButton = new QPushButton("OK", this);
    CancelButton = new QPushButton("Cancel", this);
    OkButton->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(DriveBox, 0, 0, 1, 3);
    layout->addWidget(DirList, 1, 0, 1, 3);
    layout->addWidget(PathEdit, 2, 0, 1, 2);
    layout->addWidget(CreateButton, 2, 2);
    layout->addWidget(OkButton, 3, 1);
    layout->addWidget(CancelButton, 3, 2);

    connect(DirList, &TMyDirListBox::Change, this, &TFormDir::ShowListFolder);
    connect(PathEdit, &QLineEdit::textEdited, this, &TFormDir::PathTyped);
    connect(CreateButton, &QPushButton::clicked, this, &TFormDir::CreateFolder);
    connect(OkButton, &QPushButton::clicked, this, &TFormDir::Confirm);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    DriveBox->SetDirList(DirList);
    ShowListFolder();
}

void TFormDir::ShowListFolder() {
    PathEdit->setText(QDir::toNativeSeparators(DirList->Directory()));
    SetEditColour(*PathEdit, Qt::black);
    CreateButton->setEnabled(false);
}

void TFormDir::PathTyped() {
    SetEditColour(*PathEdit, Qt::red);
    CreateButton->setEnabled(true);
}

void TFormDir::Confirm() {
    const QString typed = QDir::cleanPath(PathEdit->text().trimmed());
    if (typed.isEmpty() || typed == DirList->Directory()) {
        accept();
        return;
    }
    if (!QFileInfo(typed).isDir()) {
        ShowErrorMessage(windowTitle().toStdString(), "The folder \"" + PathEdit->text().trimmed().toStdString() +
                                                          "\" does not exist. The button beside it creates it.");
        return;
    }
    DirList->SetDirectory(typed);
    accept();
}

void TFormDir::CreateFolder() {
    const QString folder = QDir::cleanPath(PathEdit->text());
    if (!folder.isEmpty() && QDir().mkpath(folder)) DirList->SetDirectory(folder);
    // The list tells its folder when it moved; otherwise the edit goes back to it here.
    ShowListFolder();
}
