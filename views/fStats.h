#pragma once
// The statistics window: a stay-on-top tool window made for one request and not updated after.
#include <QWidget>

class QPlainTextEdit;
class TVelmoDocument;

class TFormStats : public QWidget {
public:
    explicit TFormStats(QWidget* parent);
    void Report(TVelmoDocument& document);
    QPlainTextEdit* Memo() const { return memo_; }

private:
    QPlainTextEdit* memo_;
    TVelmoDocument* document_ = nullptr;
};

// A new window for the document beside its image window; none for no document.
TFormStats* ShowStatisticsView(TVelmoDocument* document, QWidget* mainWindow);
