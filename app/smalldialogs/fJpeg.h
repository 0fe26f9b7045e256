#pragma once
// "Save JPEG": picks the JPEG compression of the view save while showing what it costs and what it
// does. Every change of the slider encodes the view into memory, reports the size, and shows the
// decoded result with its artefacts. Created on first use and kept, so the slider keeps its place;
// OK stores the compression as the JPEG compression of the view save.
#include "core/LibBitmap.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStatusBar;
class TImaPanel;
class TMXTrack;

class TFormJpeg : public QDialog {
    Q_OBJECT
public:
    explicit TFormJpeg(QWidget* parent = nullptr);
    ~TFormJpeg() override;

    // The view to encode (not owned; it must outlive the showing): copied into the 24-bit working
    // picture of its size.
    void SetBitmap(const TBitmap* bitmap);
    // Encodes at the slider's compression unless that one is already encoded; a call from a
    // control repaints the view.
    void Encode(bool fromControl = true);

    TMXTrack* TBJpeg() const { return track_; }
    QLabel* LabJpeg() const { return labJpeg_; }
    QStatusBar* StatBar() const { return statBar_; }
    TImaPanel* ImPanel() const { return panel_; }
    QPushButton* ButIn() const { return butIn_; }
    QPushButton* ButOut() const { return butOut_; }
    QPushButton* ButOk() const { return butOk_; }
    QPushButton* ButCancel() const { return butCancel_; }
    // The decoded picture shown, none while the dialog is closed.
    const TBitmap* WorkingBitmap() const { return working_.get(); }
    const std::vector<uint8_t>& EncodedBytes() const { return encoded_; }
    int EncodeCount() const { return encodeCount_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Accept();

    const TBitmap* source_ = nullptr;
    std::unique_ptr<TBitmap> working_;
    std::vector<uint8_t> encoded_;
    int lastEncoded_ = -1;
    int encodeCount_ = 0;
    QStatusBar* statBar_;
    TImaPanel* panel_;
    QLabel* labJpeg_;
    QPushButton* butIn_;
    QPushButton* butOut_;
    TMXTrack* track_;
    QPushButton* butOk_;
    QPushButton* butCancel_;
};

// The dialog of the "Optimize JPEG" command: made on first use as a child of the main window and
// kept for the run. Use: SetBitmap(the view), exec(); after OK the view save uses its compression.
TFormJpeg& JpegDialog();
