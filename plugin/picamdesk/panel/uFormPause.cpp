#include "plugin/picamdesk/panel/uFormPause.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "views/controls/FCGauge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>

TFormPause::TFormPause(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Pause");
    resize(352, 45);
    Gauge = new TMyGauge(this);
    Gauge->SetShowText(false);
    SecondsLeft = new QLabel(this);
    SecondsLeft->setMinimumWidth(40);
    SecondsLeft->setAlignment(Qt::AlignCenter);
    SkipButton = new QPushButton("SKIP", this);
    Timer = new QTimer(this);
    Timer->setInterval(500);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Gauge, 1);
    layout->addWidget(SecondsLeft);
    layout->addWidget(SkipButton);

    connect(Timer, &QTimer::timeout, this, &TFormPause::Tick);
    connect(SkipButton, &QPushButton::clicked, this, &TFormPause::Skip);
}

void TFormPause::Start(double seconds) {
    Gauge->SetMinValue(0);
    Gauge->SetMaxValue(static_cast<int>(std::lround(seconds * 10)));
    Gauge->SetProgress(0);
    SecondsLeft->clear();
    StartTick = DeskServices().TickCount();
    EndTick = StartTick + static_cast<uint32_t>(std::lround(seconds * 1000));
    Timer->start();
}

void TFormPause::Tick() {
    if (!isVisible()) return;
    const uint32_t now = DeskServices().TickCount();
    // Tick counts wrap: compare what has gone with the length of the pause.
    const uint32_t gone = now - StartTick, length = EndTick - StartTick;
    if (gone >= length) {
        close();
        return;
    }
    Gauge->SetProgress(static_cast<int>(gone / 100));
    SecondsLeft->setText(QString::number((length - gone) / 1000));
}

void TFormPause::Skip() { EndTick = DeskServices().TickCount(); }

void TFormPause::done(int result) {
    Timer->stop();
    QDialog::done(result);
}
