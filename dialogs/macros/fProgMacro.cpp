/*
 * Shows two gauges for a running batch, one counting finished units over all images and one for
 * the operation at work, and carries the cancel request back to the code doing the work. Start has
 * to come first in each run, as it sets the range and clears what the last run left. StepDone then
 * moves the total, while UpdateProgress moves the operation gauge and answers whether to go on.
 */
#include "dialogs/macros/fProgMacro.h"

#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "dialogs/macros/AppMacroRules.h"
#include "views/controls/FCGauge.h"
#include "views/controls/FCLang.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

QString FileLabelStart() { return TranslateQString("File") + ": "; }

} // namespace

TFormProgMacro::TFormProgMacro(QWidget* mainWindow)
    : TProgressWindow(mainWindow), total_(new TMyGauge(this)), totalPercent_(new QLabel("0 %", this)),
      operation_(new TMyGauge(this)), operationPercent_(new QLabel("0 %", this)), file_(new QLabel(this)),
      cancel_(new QPushButton("Cancel", this)) {
    setObjectName("FormProgMacro");
    total_->setObjectName("GaTotal");
    total_->SetShowText(false);
    totalPercent_->setObjectName("LabTotal");
    operation_->setObjectName("GaOperation");
    operation_->SetShowText(false);
    // The operation gauge has a fixed range of 100, so its position doubles as the percent text.
    // The total gauge gets its range from Start.
    operation_->SetMaxValue(100);
    operationPercent_->setObjectName("LabOperation");
    file_->setObjectName("LabFile");
    cancel_->setObjectName("ButCancel");
    auto* layout = new QGridLayout(this);
    layout->addWidget(total_, 0, 0);
    layout->addWidget(totalPercent_, 0, 1);
    layout->addWidget(operation_, 1, 0);
    layout->addWidget(operationPercent_, 1, 1);
    layout->addWidget(file_, 2, 0, 1, 2);
    layout->addWidget(cancel_, 3, 0, 1, 2, Qt::AlignCenter);
    resize(360, 130);
    connect(cancel_, &QPushButton::clicked, this, &TFormProgMacro::Cancel);
    Clock = [] { return static_cast<int64_t>(TimerMs()); };
    TFCLang(this).Translate();
    setWindowTitle(TranslateQString("Apply") + " " + TranslateQString("macro"));
    file_->setText(FileLabelStart());
}

void TFormProgMacro::Start(int imageCount, int unitsPerImage) {
    // Three images of five units each give a range of 15. The lower bound of 1 keeps the range
    // above zero for an empty batch.
    total_->SetMaxValue(std::max(1, imageCount * unitsPerImage));
    total_->SetProgress(0);
    operation_->SetProgress(0);
    totalPercent_->setText("0 %");
    operationPercent_->setText("0 %");
    file_->setText(FileLabelStart());
    // A cancel left from the previous run would otherwise stop the new one at its first check.
    cancelled_.store(false);
    lastRedraw_ = 0;
}

void TFormProgMacro::StepDone() {
    total_->SetProgress(total_->Progress() + 1);
    totalPercent_->setText(QString::fromStdString(MacroPercentText(total_->Progress(), total_->MaxValue())));
}

void TFormProgMacro::SetFileText(const std::string& text) { file_->setText(QString::fromStdString(text)); }

bool TFormProgMacro::UpdateProgress(int total, int position, int part, int partCount) {
    // Widgets may be touched only on the main thread. A worker just reads the atomic flag, which
    // is enough to make it stop.
    if (!IsMainThread()) return !Cancelled();
    const TMacroProgressStep step = MacroProgressUpdate(total, position, part, partCount, Clock(), lastRedraw_);
    if (step.Redraw) {
        if (!isVisible()) show();
        // Delivers waiting clicks and repaints while the operation keeps the main thread busy. A
        // click on Cancel handled here already counts in the answer returned below.
        QCoreApplication::processEvents();
        operationPercent_->setText(QString::number(operation_->Progress()) + " %");
        operation_->SetProgress(step.Gauge);
    }
    return !Cancelled();
}
