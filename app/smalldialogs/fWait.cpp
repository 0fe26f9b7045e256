#include "app/smalldialogs/fWait.h"

#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"
#include "views/controls/FCGauge.h"
#include "views/controls/FCLang.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormWait::TFormWait(QWidget* mainWindow)
    : TProgressWindow(mainWindow), gauge_(new TMyGauge(this)), percent_(new QLabel("0 %", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setObjectName("FormWait");
    setWindowTitle("Press ESC to cancel");
    gauge_->setObjectName("GaProg");
    gauge_->SetMaxValue(1000);
    gauge_->SetShowText(false);
    percent_->setObjectName("LabPerc");
    cancel_->setObjectName("ButCa");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gauge_);
    auto* row = new QHBoxLayout;
    row->addWidget(percent_);
    row->addStretch();
    row->addWidget(cancel_);
    layout->addLayout(row);
    resize(320, 90);
    connect(cancel_, &QPushButton::clicked, this, [this] { rules_.RequestCancel(); });
    Clock = [] { return static_cast<int64_t>(TimerMs()); };
    TFCLang(this).Translate();
}

void TFormWait::Install() {
    SetProgressHandler([this](int total, int position, int plane, int planeCount) {
        return UpdateProgress(total, position, plane, planeCount);
    });
}

bool TFormWait::UpdateProgress(int32_t maximum, int32_t position, int32_t part, int32_t partCount) {
    if (!IsMainThread()) {
        rules_.UpdateFromWorker(position);
        return !rules_.Cancelled();
    }
    const TWaitStep step = rules_.Update(maximum, position, part, partCount, Clock(), isVisible());
    if (step.close) {
        if (isVisible()) hide();
        return true;
    }
    if (step.show) {
        if (!isVisible()) {
            if (MainWindow() != nullptr) move(MainWindow()->geometry().center() - rect().center());
            show();
        }
        percent_->setText(QString::fromStdString(step.percent));
        gauge_->SetProgress(step.gauge);
        QCoreApplication::processEvents();
    }
    if (step.captionChanged) setWindowTitle(QString::fromStdString(step.caption));
    return !rules_.Cancelled();
}

void TFormWait::showEvent(QShowEvent* event) {
    gauge_->SetProgress(0);
    percent_->setText("0 %");
    rules_.Texts = {TranslateString("Press ESC to cancel"), TranslateString("seconds"), TranslateString("minutes")};
    setWindowTitle(QString::fromStdString(rules_.Texts.pressEsc));
    TProgressWindow::showEvent(event);
}
