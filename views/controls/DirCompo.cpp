#include "views/controls/DirCompo.h"

#include "views/controls/ControlPaint.h"
#include "core/LibUiHooks.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStorageInfo>
#include <QStyledItemDelegate>

namespace {

enum : int { IndentRole = Qt::UserRole + 1, PathRole, PictureRole };

enum class TItemStyle { Folder, Drive, Filter, File };

const QColor SelectedFill = BgrToQColor(0xFFE0E0);

QImage Picture(TDirPicture picture) { return WithTransparentCorner(RasterToImage(DirPictureRaster(picture))); }

// The item painting shared by the four controls.
class TDirItemDelegate : public QStyledItemDelegate {
public:
    TDirItemDelegate(TItemStyle style, QObject* parent, std::function<bool()> showGlyphs = {})
        : QStyledItemDelegate(parent), style_(style), showGlyphs_(std::move(showGlyphs)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, selected ? SelectedFill : option.palette.color(QPalette::Base));
        painter->setPen(selected ? QColor(Qt::black) : option.palette.color(QPalette::Text));
        const QString text = index.data(Qt::DisplayRole).toString();
        const int textFlags = Qt::AlignVCenter | Qt::TextSingleLine;
        QImage picture = index.data(PictureRole).value<QImage>();
        int textLeft = r.left() + 2;
        switch (style_) {
        case TItemStyle::Folder: {
            const int x = r.left() + index.data(IndentRole).toInt();
            painter->drawImage(x, r.top() + (r.height() - picture.height()) / 2, picture);
            textLeft = x + picture.width() + 4;
            break;
        }
        case TItemStyle::Drive:
            painter->drawImage(r.left() + 2, r.top() + (r.height() - picture.height()) / 2, picture);
            textLeft = r.left() + 2 + picture.width() + 6;
            break;
        case TItemStyle::Filter: break;
        case TItemStyle::File:
            if (showGlyphs_ && showGlyphs_()) {
                const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
                painter->drawPixmap(r.left() + 2, r.top() + (r.height() - 16) / 2, icon.pixmap(16, 16));
                textLeft = r.left() + 2 + 16 + 6;
            } else {
                const int mid = r.top() + r.height() / 2;
                painter->setPen(BgrToQColor(0x606060));
                for (int x = 2; x <= 4; ++x) painter->drawLine(r.left() + x, mid - 1, r.left() + x, mid + 1);
                painter->setPen(selected ? QColor(Qt::black) : option.palette.color(QPalette::Text));
                textLeft = r.left() + 10;
            }
            break;
        }
        painter->drawText(QRect(textLeft, r.top(), r.right() - textLeft, r.height()), textFlags, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 18)); // fixed item height, room for a 16-pixel picture
        return size;
    }

private:
    TItemStyle style_;
    std::function<bool()> showGlyphs_;
};

std::vector<TDriveEntry> MountedDrives() {
    std::vector<TDriveEntry> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            drives.push_back({volume.rootPath().toStdString(), volume.fileSystemType().toStdString(),
                              volume.name().toStdString()});
    return drives;
}

} // namespace

TMyDirListBox::TMyDirListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TDirItemDelegate(TItemStyle::Folder, this));
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetDirectory(item->data(PathRole).toString()); });
    SetDirectory(QDir::currentPath());
}

void TMyDirListBox::SetDirectory(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (!QDir(clean).exists()) return;
    directory_ = clean;
    std::vector<std::string> subfolders;
    for (const QString& name : QDir(clean).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        subfolders.push_back(name.toStdString());
    clear();
    const std::vector<TFolderItem> items = FolderListItems(clean.toStdString(), subfolders);
    const QImage open = Picture(TDirPicture::OpenFolder), closed = Picture(TDirPicture::ClosedFolder);
    for (const TFolderItem& entry : items) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.name), this);
        item->setData(PathRole, QString::fromStdString(entry.path));
        item->setData(IndentRole, entry.indent);
        item->setData(PictureRole, entry.open ? open : closed);
        if (entry.open && entry.path == clean.toStdString()) setCurrentItem(item);
    }
    if (dirLabel_) dirLabel_->setText(directory_);
    if (fileList_) fileList_->SetDirectory(directory_);
    emit Change();
}

QString TMyDirListBox::ItemPath(const QListWidgetItem& item) const { return item.data(PathRole).toString(); }

void TMyDirListBox::SetDirLabel(QLabel* label) {
    dirLabel_ = label;
    if (label) label->setText(directory_);
}

void TMyDirListBox::SetFileList(TMyFileListBox* list) {
    fileList_ = list;
    if (list) list->SetDirectory(directory_);
}

TMyDrvComboBox::TMyDrvComboBox(QWidget* parent) : QComboBox(parent), source_(MountedDrives) {
    setItemDelegate(new TDirItemDelegate(TItemStyle::Drive, this));
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (dirList_ && !Drive().isEmpty()) dirList_->SetDirectory(Drive());
    });
    Fill();
    SetDrive("/");
}

void TMyDrvComboBox::SetDriveSource(TDriveSource source) {
    source_ = std::move(source);
    RefreshDrives();
}

QString TMyDrvComboBox::Drive() const { return currentData(PathRole).toString(); }

void TMyDrvComboBox::SetDrive(const QString& root) {
    const int i = findData(root, PathRole);
    if (i >= 0) setCurrentIndex(i);
}

void TMyDrvComboBox::SetDirList(TMyDirListBox* list) {
    dirList_ = list;
    if (list) connect(list, &TMyDirListBox::Change, this, &TMyDrvComboBox::ShowListFolder);
    if (list && !Drive().isEmpty()) list->SetDirectory(Drive());
}

void TMyDrvComboBox::AcceptTypedFolders() {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completing from the drive names would turn a typed letter into another folder.
    setCompleter(nullptr);
    ShowListFolder();
}

void TMyDrvComboBox::ShowListFolder() {
    if (isEditable() && dirList_ != nullptr && !dirList_->Directory().isEmpty()) setEditText(dirList_->Directory());
}

bool TMyDrvComboBox::GoToTypedFolder() {
    QString typed = lineEdit()->text().trimmed();
    if (typed == "~" || typed.startsWith("~/")) typed.replace(0, 1, QDir::homePath());
    const QString folder = QDir::cleanPath(QDir(typed).absolutePath());
    if (typed.isEmpty() || !QFileInfo(folder).isDir()) {
        ShowErrorMessage(window()->windowTitle().toStdString(),
                         "The folder \"" + typed.toStdString() + "\" does not exist.");
        ShowListFolder();
        return false;
    }
    const int drive = DriveIndexOfFolder(drives_, folder.toStdString());
    if (drive >= 0) {
        const QSignalBlocker block(this);
        setCurrentIndex(drive);
    }
    if (dirList_ != nullptr) dirList_->SetDirectory(folder);
    ShowListFolder();
    return true;
}

void TMyDrvComboBox::keyPressEvent(QKeyEvent* event) {
    // Enter takes the typed folder and goes no further (not to the dialog's default button).
    if (isEditable() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        GoToTypedFolder();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TMyDrvComboBox::SetTextCase(TTextCase textCase) {
    textCase_ = textCase;
    const QString drive = Drive();
    Fill();
    SetDrive(drive);
}

void TMyDrvComboBox::Fill() {
    const QSignalBlocker block(this);
    clear();
    drives_ = source_ ? source_() : std::vector<TDriveEntry>{};
    for (const TDriveEntry& drive : drives_) {
        QString label = QString::fromStdString(drive.label);
        label = textCase_ == TTextCase::Upper ? label.toUpper() : label.toLower();
        const QString root = QString::fromStdString(drive.root);
        addItem(label.isEmpty() ? root : root + " [" + label + "]");
        setItemData(count() - 1, root, PathRole);
        setItemData(count() - 1, Picture(DrivePictureForFsType(drive.fsType)), PictureRole);
    }
}

void TMyDrvComboBox::RefreshDrives() {
    const QString remembered = Drive();
    Fill();
    const int index = DriveIndexAfterRefresh(drives_, remembered.toStdString(),
                                             !remembered.isEmpty() && QDir(remembered).exists());
    if (index >= 0) setCurrentIndex(index);
    if (dirList_ && !Drive().isEmpty() && Drive() != remembered) dirList_->SetDirectory(Drive());
}

TMyFilComboBox::TMyFilComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new TDirItemDelegate(TItemStyle::Filter, this));
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (fileList_) fileList_->SetMask(Mask());
    });
}

void TMyFilComboBox::SetFilter(const QString& filter) {
    filter_ = filter;
    const QSignalBlocker block(this);
    clear();
    for (const TFilterEntry& entry : ParseFilterText(filter.toStdString())) {
        addItem(QString::fromStdString(entry.text));
        setItemData(count() - 1, QString::fromStdString(entry.mask), PathRole);
    }
    setCurrentIndex(count() > 0 ? 0 : -1);
    if (fileList_) fileList_->SetMask(Mask());
}

QString TMyFilComboBox::Mask() const {
    const QString mask = currentData(PathRole).toString();
    return mask.isEmpty() ? "*" : mask;
}

void TMyFilComboBox::SetFileList(TMyFileListBox* list) {
    fileList_ = list;
    if (list) list->SetMask(Mask());
}

TMyFileListBox::TMyFileListBox(QWidget* parent) : QListView(parent), model_(new QFileSystemModel(this)) {
    model_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    model_->setNameFilterDisables(false);
    setModel(model_);
    setItemDelegate(new TDirItemDelegate(TItemStyle::File, this, [this] { return showGlyphs_; }));
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (fileEdit_ && current.isValid()) fileEdit_->setText(model_->fileName(current));
        emit Change();
    });
    SetDirectory(QDir::currentPath());
}

void TMyFileListBox::SetDirectory(const QString& path) {
    directory_ = QDir::cleanPath(QDir(path).absolutePath());
    setRootIndex(model_->setRootPath(directory_));
    emit Change();
}

void TMyFileListBox::SetMask(const QString& mask) {
    mask_ = mask;
    QStringList patterns;
    for (const std::string& pattern : SplitMask(mask.toStdString())) patterns << QString::fromStdString(pattern);
    model_->setNameFilters(patterns);
    emit Change();
}

void TMyFileListBox::SetShowGlyphs(bool on) {
    showGlyphs_ = on;
    viewport()->update();
}

void TMyFileListBox::SetMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QString TMyFileListBox::FileName() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? model_->filePath(current) : QString();
}

QStringList TMyFileListBox::FileNames() const {
    QStringList names;
    const QModelIndex root = rootIndex();
    for (int row = 0; row < model_->rowCount(root); ++row) names << model_->fileName(model_->index(row, 0, root));
    return names;
}
