#include "views/controls/QtUiHooks.h"

#include "core/LibBitmap.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>

namespace {

// A bottom-up 32-bit bitmap and a top-down image of the same pixels.
QImage ImageFromBitmap(const TBitmap& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int r = 0; r < bitmap.Height(); ++r) {
        const uint8_t* src = bitmap.ScanLine(r);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int x = 0; x < bitmap.Width(); ++x) {
            const uint8_t* p = src + x * bitmap.BytesPerPixel();
            dst[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return image;
}

bool BitmapFromImage(const QImage& source, TBitmap& bitmap) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (!bitmap.SetSize(image.width(), image.height(), TPixelFormat::pf32bit)) return false;
    for (int r = 0; r < image.height(); ++r) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        uint8_t* dst = bitmap.ScanLine(r);
        for (int x = 0; x < image.width(); ++x) {
            dst[4 * x] = static_cast<uint8_t>(qBlue(src[x]));
            dst[4 * x + 1] = static_cast<uint8_t>(qGreen(src[x]));
            dst[4 * x + 2] = static_cast<uint8_t>(qRed(src[x]));
            dst[4 * x + 3] = 0;
        }
    }
    return true;
}

} // namespace

int QtMessageBox(QWidget* owner, const std::string& caption, const std::string& text, int flags) {
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
    }
    box.setStandardButtons(buttons);
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

TCursorHandler QtCursorHandler() {
    return [](bool busy) {
        if (busy) {
            if (QGuiApplication::overrideCursor() == nullptr) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            } else {
                QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
            }
        } else {
            while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
        }
    };
}

TClipboardHandler QtClipboardHandler() {
    TClipboardHandler h;
    h.getBitmap = [](TBitmap& picture) {
        const QImage image = QGuiApplication::clipboard()->image();
        return !image.isNull() && BitmapFromImage(image, picture);
    };
    h.setBitmap = [](const TBitmap& picture) {
        if (picture.Empty()) return false;
        QGuiApplication::clipboard()->setImage(ImageFromBitmap(picture));
        return true;
    };
    h.getText = []() -> std::optional<std::string> {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr || !data->hasText()) return std::nullopt;
        return data->text().toStdString();
    };
    h.setText = [](const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        return true;
    };
    h.clear = [] { QGuiApplication::clipboard()->clear(); };
    return h;
}

