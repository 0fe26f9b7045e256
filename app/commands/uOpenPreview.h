#pragma once
// The preview of the open-image dialog: a thumbnail of the selected file, its size, sample
// type and date, and a summary of its header; a crossed frame when there is nothing to show.
#include "core/LibBitmap.h"

#include <QObject>
#include <QString>

class QPainter;
class TOpenVelmoDialog;

class TOpenPreview : public QObject {
public:
    // Binds the dialog's selection, preview switch and paint box.
    explicit TOpenPreview(TOpenVelmoDialog& dialog);

    // Before each run: the filter of the options, an empty summary, no valid preview.
    void Prepare();
    // The selected file changed (or the preview switch was clicked).
    void SelectionChange(const QString& path);
    void Paint(QPainter& painter);
    bool Valid() const { return valid_; }

private:
    TOpenVelmoDialog& dialog_;
    TBitmap preview_;
    bool valid_ = false;
};
