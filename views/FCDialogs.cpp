#include "views/FCDialogs.h"

#include "views/controls/FileDialogWatching.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

QFrame* MakePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setContentsMargins(6, 6, 6, 6);
    return panel;
}

// The non-native dialog lays its standard controls out in a grid; the panel joins it.
QGridLayout* DialogGrid(QFileDialog& dialog) { return qobject_cast<QGridLayout*>(dialog.layout()); }

} // namespace

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (!OnPaint) return;
    QPainter painter(this);
    OnPaint(painter);
}

QString AllPicturesFilter() {
    QStringList masks;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        masks << "*." + QString::fromLatin1(format);
    return "All pictures (" + masks.join(' ') + ")";
}

TOpenVelmoDialog::TOpenVelmoDialog(QWidget* owner) : QFileDialog(owner) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    WatchFoldersOnlyWhileShown(*this);
    panel_ = MakePanel(this, "PicturePanel");
    panel_->setFont(QFont("Tahoma"));
    panel_->setMinimumHeight(190);
    paintBox_ = new TPaintBox(panel_);
    paintBox_->setObjectName("PicturePaintBox");
    paintBox_->setGeometry(5, 5, 180, 180);
    checkPreview_ = new QCheckBox("Preview", panel_);
    checkPreview_->setObjectName("CheckPreview");
    checkPreview_->setChecked(true);
    checkPreview_->setGeometry(200, 6, 120, 22);
    headerLabel_ = new QLabel(panel_);
    headerLabel_->setObjectName("HeaderLabel");
    headerLabel_->setGeometry(200, 28, 220, 22);
    header_ = new QPlainTextEdit(panel_);
    header_->setObjectName("FITS_Header");
    header_->setReadOnly(true);
    header_->setFocusPolicy(Qt::NoFocus);
    header_->setGeometry(200, 46, 226, 137);
    header_->setFrameStyle(QFrame::NoFrame);
    header_->setLineWrapMode(QPlainTextEdit::NoWrap);
    header_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    header_->setFont(QFont("Tahoma"));
    QPalette colours = header_->palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Button));
    colours.setColor(QPalette::Text, QColor(0x70, 0x50, 0x50)); // 0x505070 is B,G,R
    header_->setPalette(colours);
    if (QGridLayout* grid = DialogGrid(*this)) grid->addWidget(panel_, grid->rowCount(), 0, 1, grid->columnCount());
}

bool TOpenVelmoDialog::Execute() {
    panel_->setVisible(!oldStyle_);
    return exec() == QDialog::Accepted;
}

void TOpenVelmoDialog::done(int result) {
    QFileDialog::done(result);
    QToolTip::hideText();
}

TOpenPaletteDialog::TOpenPaletteDialog(QWidget* owner) : QFileDialog(owner) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    WatchFoldersOnlyWhileShown(*this);
    setNameFilter(AllPicturesFilter());
    panel_ = MakePanel(this, "PicturePanel");
    panel_->setFixedWidth(52);
    panel_->setMinimumHeight(200);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(6, 6, 6, 6);
    label_ = new QLabel("Palette:", panel_);
    label_->setObjectName("PictureLabel");
    label_->setFixedHeight(23);
    column->addWidget(label_);
    paintPanel_ = new QFrame(panel_);
    paintPanel_->setObjectName("PaintPanel");
    paintPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    column->addWidget(paintPanel_, 1);
    auto* fill = new QVBoxLayout(paintPanel_);
    fill->setContentsMargins(2, 2, 2, 2);
    paintBox_ = new TPaintBox(paintPanel_);
    paintBox_->setObjectName("PaintBox");
    fill->addWidget(paintBox_);
    paintBox_->OnPaint = [this](QPainter& painter) {
        if (!Picture.isNull()) painter.drawImage(paintBox_->rect(), Picture);
    };
    if (QGridLayout* grid = DialogGrid(*this)) grid->addWidget(panel_, 0, grid->columnCount(), grid->rowCount(), 1);
}

bool TOpenPaletteDialog::Execute() {
    panel_->setVisible(!oldStyle_);
    return exec() == QDialog::Accepted;
}

void TOpenPaletteDialog::showEvent(QShowEvent* event) {
    Picture = QImage();
    QFileDialog::showEvent(event);
}

void TOpenPaletteDialog::done(int result) {
    QFileDialog::done(result);
    QToolTip::hideText();
}
