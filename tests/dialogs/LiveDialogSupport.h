#pragma once
// A live dialog test: the document fixture, a textured image window and helpers that drive a dialog
// the way the command opens it (outside mode, undo copy, SetDocument, Show).
#include "core/ImaColor.h"
#include "core/LibUiHooks.h"
#include "dialogs/filters/fLiveFilter.h"
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <cstring>

class LiveDialogFixture : public TWithApplication, public DocumentFixture {
public:
    LiveDialogFixture() {
        previousBox_ = SetMessageBoxHandler([this](const std::string& caption, const std::string& text, int) {
            Boxes.push_back(caption + "|" + text);
            return 1;
        });
    }
    ~LiveDialogFixture() {
        SetMessageBoxHandler(previousBox_);
        Flush();
    }

    // A windowed document with a few bright spots on a smooth ramp, so every filter changes it.
    TVelmoDocument& Textured(int width = 48, int height = 40, bool colour = false) {
        TVelmoDocument& document = Windowed(width, height, colour);
        TQImage& image = document.Image();
        for (int p = 0; p < image.PlaneCount(); ++p)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    float v = 100 + 3 * x + 2 * y + 7 * p;
                    if ((x % 11 == 5 && y % 9 == 4)) v += 4000;
                    image.Plane(p + 1)->SetPixel(x, y, v);
                }
        document.UpdateDataRangeRounded();
        return document;
    }

    // As the command opens a dialog.
    template <class TForm> TForm* Open(TVelmoDocument& document) {
        document.SaveUndo();
        auto* form = new TForm(nullptr);
        form->SetDocument(document);
        form->show();
        return form;
    }

    // The dialog's window active, so its controls can take the focus.
    static void Activate(QWidget* form) {
        form->activateWindow();
        QApplication::setActiveWindow(form);
    }

    // Lets closed dialogs be destroyed.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static bool SameImage(const TQImage& a, const TQImage& b) {
        if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.PlaneCount() != b.PlaneCount())
            return false;
        for (int p = 0; p < a.PlaneCount(); ++p)
            for (int y = 0; y < a.GetHeight(); ++y)
                for (int x = 0; x < a.GetWidth(); ++x) {
                    const float u = a.Plane(p + 1)->GetPixel(x, y), v = b.Plane(p + 1)->GetPixel(x, y);
                    if (std::memcmp(&u, &v, sizeof u) != 0) return false;
                }
        return true;
    }

    // The copy of an image a filter is run on.
    static std::unique_ptr<TQImage> Copy(const TQImage& image) {
        auto copy = std::make_unique<TQImage>();
        image.CopyTo(*copy);
        return copy;
    }

    // Types a value as the user does: the edit has the focus.
    static void Type(TNumEdit* edit, const QString& text) {
        edit->setFocus();
        edit->setText(text);
    }
    // Moves a slider as the user does.
    static void Drag(TMXTrack* slider, int position) {
        slider->setFocus();
        slider->SetValue(position);
        emit slider->Change();
    }

    std::vector<std::string> Boxes;

private:
    TMessageBoxHandler previousBox_;
};
