#include "app/commands/uOpenPreview.h"

#include "app/smalldialogs/fDataMod.h"
#include "app/commands/uFileRules.h"
#include "core/ImaColor.h"
#include "core/ImaFitsKeys.h"
#include "core/ImaFitsText.h"
#include "core/ImaReaders.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "views/FCDialogs.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCLang.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>


TOpenPreview::TOpenPreview(TOpenVelmoDialog& dialog) : QObject(&dialog), dialog_(dialog) {
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix("fit");
    connect(&dialog, &QFileDialog::currentChanged, this, [this](const QString& path) { SelectionChange(path); });
    connect(dialog.CheckPreview(), &QCheckBox::clicked, this, [this] {
        const QStringList chosen = dialog_.selectedFiles();
        SelectionChange(chosen.isEmpty() ? QString() : chosen.first());
    });
    dialog.PicturePaintBox()->OnPaint = [this](QPainter& painter) { Paint(painter); };
    // A name typed into the dialog's own name field shows as a clicked one does.
    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"))
        connect(name, &QLineEdit::textEdited, this, [this](const QString& text) {
            const QString path = dialog_.directory().absoluteFilePath(QString(text).remove('"').trimmed());
            if (QFileInfo(path).isFile()) SelectionChange(path);
        });
}

void TOpenPreview::Prepare() {
    dialog_.setNameFilters(QtDialogFilter(QString::fromStdString(Options().OpenDialogFilter(false))).split(";;"));
    dialog_.FitsHeader()->clear();
    dialog_.HeaderLabel()->clear();
    dialog_.CheckPreview()->setText(TranslateQString("Preview"));
    valid_ = false;
}

void TOpenPreview::SelectionChange(const QString& path) {
    valid_ = false;
    const QFileInfo file(path);
    std::unique_ptr<TQImage> image;
    if (dialog_.CheckPreview()->isChecked() && file.isFile()) {
        const QWidget* box = dialog_.PicturePaintBox();
        const int size = std::max(1, std::min(box->width(), box->height()));
        preview_.SetSize(size, size, TPixelFormat::pf32bit);
        image = std::make_unique<TQImage>();
        try {
            LoadImageFile(path.toStdString(), &preview_, *image);
        } catch (const std::exception&) {
            image->AddFlags(sfFailed);
        }
        if ((image->StatusFlags & sfFailed) != 0 || (image->StatusFlags & sfRecognised) == 0) image.reset();
    }
    if (image) {
        const QDateTime modified = file.lastModified();
        const std::string date =
            FormatFileDate(modified.isValid() ? std::optional<std::time_t>(modified.toSecsSinceEpoch()) : std::nullopt);
        dialog_.CheckPreview()->setText(file.fileName());
        std::vector<std::string> lines;
        FormatHeaderSummary(image->Header(), lines);
        QStringList text;
        for (const std::string& line : lines) text << QString::fromStdString(line);
        dialog_.FitsHeader()->setPlainText(text.join('\n'));
        const TFitsGeometry geometry = ParseFitsGeometry(image->Header());
        dialog_.HeaderLabel()->setText(
            QString::fromStdString(OpenPreviewInfo(geometry.naxis1, geometry.naxis2, geometry.code, date)));
        valid_ = true;
    } else {
        dialog_.HeaderLabel()->clear();
        dialog_.FitsHeader()->clear();
    }
    dialog_.PicturePaintBox()->update();
}

void TOpenPreview::Paint(QPainter& painter) {
    const QRect box = dialog_.PicturePaintBox()->rect();
    painter.fillRect(box, BgrToQColor(GetSystemColor(COLOR_BTNFACE)));
    if (valid_ && preview_.Width() > 0) {
        const QImage picture(preview_.Bits(), preview_.Width(), preview_.Height(),
                             static_cast<qsizetype>(preview_.Stride()), QImage::Format_RGB32);
        // The bitmap is stored bottom row first.
        const QImage shown = picture.mirrored(false, true);
        painter.drawImage((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2, shown);
        return;
    }
    painter.setPen(QPen(BgrToQColor(0xB8B8EC), 1));
    const int w = box.width(), h = box.height();
    painter.drawRect(1, 1, w - 2, h - 2);
    painter.drawLine(1, 1, w - 1, h - 1);
    painter.drawLine(1, h - 1, w - 1, 1);
    dialog_.CheckPreview()->setText(TranslateQString("Preview"));
}
