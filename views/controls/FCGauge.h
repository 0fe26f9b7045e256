#pragma once
// The progress bar of the progress window and of long-running dialogs.
#include "views/controls/GaugeRules.h"

#include <QWidget>

class TMyGauge : public QWidget {
    Q_OBJECT
public:
    explicit TMyGauge(QWidget* parent = nullptr);

    int MinValue() const { return logic_.MinValue(); }
    void SetMinValue(int v);
    int MaxValue() const { return logic_.MaxValue(); }
    void SetMaxValue(int v);
    int Progress() const { return logic_.Progress(); }
    // Limited to the range; refreshes only when it changed.
    void SetProgress(int v);
    bool ShowText() const { return showText_; }
    void SetShowText(bool on);
    // Platform colours, 0x00BBGGRR.
    uint32_t ForeColor() const { return colours_.fore; }
    void SetForeColor(uint32_t bgr);
    uint32_t ForeIncrColor() const { return colours_.foreIncr; }
    void SetForeIncrColor(uint32_t bgr);
    uint32_t BackColor() const { return colours_.back; }
    void SetBackColor(uint32_t bgr);
    QString Text() const { return QString::fromStdString(logic_.PercentText()); }

    QSize sizeHint() const override { return {200, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TGaugeLogic logic_;
    TGaugeColours colours_;
    bool showText_ = true;
};
