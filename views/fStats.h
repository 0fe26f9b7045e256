#pragma once
// The statistics window: a stay-on-top tool window made for one request and not updated after.
#include <QPointer>
#include <QWidget>

class QMdiSubWindow;
class QPlainTextEdit;
class TVelmoDocument;

class TFormStats : public QWidget {
public:
    explicit TFormStats(QWidget* parent);
    void Report(TVelmoDocument& document);
    QPlainTextEdit* Memo() const { return memo_; }
    // The window stays on top only while that image window is the active one of its area, and
    // closes with it.
    void BelongTo(QMdiSubWindow& imageWindow);

private:
    void StayOnTop(bool on);

    QPlainTextEdit* memo_;
    QPointer<QMdiSubWindow> imageWindow_;
    TVelmoDocument* document_ = nullptr;
};

// A new window for the document beside its image window; none for no document.
TFormStats* ShowStatisticsView(TVelmoDocument* document, QWidget* mainWindow);
