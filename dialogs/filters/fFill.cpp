/*
 * Two modal parameter dialogs: one asks for a rectangle, value, noise and mode of a fill, the
 * other for the origin, radius and angular resolution of a rectangular to polar conversion.
 * Neither touches pixels; they only collect numbers. The fill dialog is reached through a callback
 * that InstallFillDialog registers with the filter services, so that call must come before a
 * filter asks for fill settings. The polar dialog takes its limits and proposals from SetDocument
 * and hands its values out through GetParameters. Both keep some entries in function-local statics
 * for the run.
 */
#include "dialogs/filters/fFill.h"

#include "core/LibLang.h"
#include "dialogs/DialogParts.h"
#include "engine/uFilManHost.h"
#include "views/FilterHost.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>

namespace {
// Written whenever the fill dialog closes, Cancel included, and read back at each show. The
// rectangle is not kept, as it depends on the document.
struct TFillMemory {
    double Value = 0;
    double Noise = 0;
    int Mode = 0;
};
TFillMemory& FillMemory() {
    static TFillMemory memory;
    return memory;
}
// Unlike the fill memory, this is written on OK only, so a cancelled change is forgotten.
double& RememberedPixelsPerDegree() {
    static double pixels = 1;
    return pixels;
}

QHBoxLayout* Pair(QWidget* a, QWidget* b) {
    auto* row = new QHBoxLayout;
    row->addWidget(a);
    row->addWidget(b);
    return row;
}

// The content above the button row; ok runs on OK.
void FinishDialog(QDialog& dialog, QLayout* content, int helpTopic, const std::function<void()>& ok) {
    QPushButton* butOk = nullptr;
    auto* all = new QVBoxLayout(&dialog);
    all->addLayout(content);
    all->addLayout(NewButtonRow(dialog, helpTopic, butOk));
    QObject::connect(butOk, &QPushButton::clicked, &dialog, ok);
    // Translation comes last, when the content and the button row both exist.
    TFCLang(&dialog).Translate();
}
} // namespace

TFormFill::TFormFill(QWidget* parent)
    : QDialog(parent), edX1_(NewNumberEdit(this, "EdX1", 0, 0, 1, 0)), edY1_(NewNumberEdit(this, "EdY1", 0, 0, 1, 0)),
      edX2_(NewNumberEdit(this, "EdX2", 0, 0, 1, 0)), edY2_(NewNumberEdit(this, "EdY2", 0, 0, 1, 0)),
      edV_(NewNumberEdit(this, "EdV", -1e20, 1e20, 1, 0)), edNoise_(NewNumberEdit(this, "EdNoise", 0, 999999999, 1, 0)),
      cbMode_(new QComboBox(this)) {
    setObjectName("FormFill");
    for (TNumEdit* edit : {edX1_, edY1_, edX2_, edY2_}) edit->SetAlwaysInteger(true);
    cbMode_->setObjectName("CBMode");
    cbMode_->addItems({"Overwrite", "Add", "Subtract"});
    auto* rectangle = new QGroupBox("Rectangle", this);
    auto* rectangleForm = new QFormLayout(rectangle);
    rectangleForm->addRow("X1 , Y1 =", Pair(edX1_, edY1_));
    rectangleForm->addRow("X2 , Y2 =", Pair(edX2_, edY2_));
    auto* fill = new QGroupBox("Fill", this);
    auto* fillForm = new QFormLayout(fill);
    fillForm->addRow(QString::fromStdString(TranslateString("Value") + ", " + TranslateString("Noise") + " ="),
                     Pair(edV_, edNoise_));
    fillForm->addRow(QString::fromStdString(TranslateString("Mode")), cbMode_);
    auto* content = new QVBoxLayout;
    content->addWidget(rectangle);
    content->addWidget(fill);
    FinishDialog(*this, content, 208, [this] { accept(); });
}

void TFormFill::Prepare(int maxX, int maxY, TVelmoDocument* document) {
    // Without a document the proposal is the whole area, from 0 to the given maxima inclusive;
    // with one, SelectionBounds may replace it. Note its argument order, both X before both Y.
    int x1 = 0, x2 = maxX, y1 = 0, y2 = maxY;
    bool masked = false;
    if (document != nullptr) {
        document->SelectionBounds(x1, x2, y1, y2);
        masked = document->Image().IsMasked();
    }
    const int values[] = {x1, y1, x2, y2};
    TNumEdit* edits[] = {edX1_, edY1_, edX2_, edY2_};
    for (int i = 0; i < 4; ++i) {
        // Even positions are X fields and odd ones Y fields: with maxX 99 and maxY 49, EdX2 is
        // limited to 99 and EdY2 to 49. The limit goes in before the value because the constructor
        // created the fields with the range 0 to 0.
        edits[i]->SetMaxValue(i % 2 == 0 ? maxX : maxY);
        edits[i]->SetValue(values[i]);
        // The mask decides the region.
        edits[i]->setEnabled(!masked);
        SetEditColour(*edits[i], !masked);
    }
}

int TFormFill::Execute(int maxX, int maxY, TVelmoDocument* document) {
    Prepare(maxX, maxY, document);
    return exec();
}

// Value, noise and mode are loaded here and not in Prepare, so anything put into these three
// fields before the dialog is shown gets overwritten.
void TFormFill::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edV_->SetValue(FillMemory().Value);
    edNoise_->SetValue(FillMemory().Noise);
    cbMode_->setCurrentIndex(FillMemory().Mode);
}

void TFormFill::done(int result) {
    FillMemory() = {edV_->GetValue(), edNoise_->GetValue(), cbMode_->currentIndex()};
    QDialog::done(result);
}

void InstallFillDialog() {
    FilterServices().Dialogs.AskFill = [](const std::string& caption, int maxX, int maxY, TFilterDocument* document,
                                          TFillSettings& settings) {
        // The cast gives null for a null document or one of another type; the form then proposes
        // the full area and leaves the rectangle editable.
        const auto* shown = dynamic_cast<const TVelmoFilterDocument*>(document);
        TFormFill form(QApplication::activeWindow());
        form.setWindowTitle(QString::fromStdString(caption));
        const bool confirmed =
            form.Execute(maxX, maxY, shown != nullptr ? &shown->Document() : nullptr) == QDialog::Accepted;
        // The settings are filled in after Cancel as well, so the caller has to go by the returned
        // flag. The order here is X1, X2, Y1, Y2, not the order of the fields on screen.
        settings = {form.EdX1()->GetValue(), form.EdX2()->GetValue(), form.EdY1()->GetValue(),
                    form.EdY2()->GetValue(), form.EdV()->GetValue(),  form.EdNoise()->GetValue(),
                    form.CBMode()->currentIndex()};
        return confirmed;
    };
}

TFormRecPol::TFormRecPol(QWidget* parent)
    : QDialog(parent), edX_(NewNumberEdit(this, "EdX", 0, 0, 1, 0)), edY_(NewNumberEdit(this, "EdY", 0, 0, 1, 0)),
      edRadius_(NewNumberEdit(this, "EdRadius", 5, 10000, 1, 5)),
      edPixDeg_(NewNumberEdit(this, "EdPixDeg", 0.1, 10, 0.1, RememberedPixelsPerDegree())) {
    setObjectName("FormRecPol");
    setWindowTitle("Rectangular to polar");
    for (TNumEdit* edit : {edX_, edY_, edRadius_}) edit->SetAlwaysInteger(true);
    edPixDeg_->SetDecimals(1);
    auto* form = new QFormLayout;
    form->addRow("&X origin", edX_);
    form->addRow("&Y origin", edY_);
    form->addRow("&Radius", edRadius_);
    form->addRow("&Pixels / \u00b0", edPixDeg_);
    FinishDialog(*this, form, 416, [this] {
        RememberedPixelsPerDegree() = edPixDeg_->GetValue();
        accept();
    });
}

void TFormRecPol::SetDocument(TVelmoDocument& document) {
    const int width = document.Width(), height = document.Height();
    int cx = width / 2, cy = height / 2;
    // The first mark serves as origin if there is one. Otherwise the centre is assigned again, so
    // the result does not depend on what a failed call left in cx and cy.
    if (!document.GetMarkPixel(0, cx, cy)) {
        cx = width / 2;
        cy = height / 2;
    }
    edPixDeg_->SetValue(RememberedPixelsPerDegree());
    edX_->SetMaxValue(width - 1);
    edY_->SetMaxValue(height - 1);
    edX_->SetValue(cx);
    edY_->SetValue(cy);
    // The proposed radius is the distance to the farthest edge along an axis, not to a corner. For
    // a 100 x 80 image with the origin at 10, 20 the distances are 89, 10, 59 and 20, which gives
    // 89.
    edRadius_->SetValue(std::max({width - cx - 1, cx, height - cy - 1, cy}));
}

void TFormRecPol::GetParameters(int& x, int& y, int& radius, int& pixelsPerTurn) {
    x = edX_->AsInteger();
    y = edY_->AsInteger();
    radius = edRadius_->AsInteger();
    // Converts pixels per degree to pixels per full turn: 0.1 gives 36, 1 gives 360 and 10 gives
    // 3600. Rounding matters because a decimal such as 0.7 is not exact in binary, and plain
    // truncation could lose one pixel.
    pixelsPerTurn = static_cast<int>(std::nearbyint(edPixDeg_->GetValue() * 360));
}
