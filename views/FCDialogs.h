#pragma once
// The open-image and palette dialogs: the program's file dialog with a panel of its own, below the
// standard controls (picture preview, preview switch, caption line, FITS header) or to their right
// (a palette strip). The dialogs only build and place these controls; their owners fill them from
// the selection-change signal (currentChanged).
#include <QFileDialog>
#include <QImage>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;

// A surface its owner paints through a callback.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);
    std::function<void(QPainter& painter)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The platform's filter of all picture formats Qt can read.
QString AllPicturesFilter();

class TOpenVelmoDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TOpenVelmoDialog(QWidget* owner = nullptr);

    // Without the new-style look the plain dialog is shown, without the extra panel.
    void SetOldStyle(bool oldStyle) { oldStyle_ = oldStyle; }
    bool Execute();

    QFrame* PicturePanel() const { return panel_; }
    TPaintBox* PicturePaintBox() const { return paintBox_; }
    QCheckBox* CheckPreview() const { return checkPreview_; }
    QLabel* HeaderLabel() const { return headerLabel_; }
    QPlainTextEdit* FitsHeader() const { return header_; }

protected:
    void done(int result) override;

private:
    QFrame* panel_;
    TPaintBox* paintBox_;
    QCheckBox* checkPreview_;
    QLabel* headerLabel_;
    QPlainTextEdit* header_;
    bool oldStyle_ = false;
};

class TOpenPaletteDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TOpenPaletteDialog(QWidget* owner = nullptr);

    void SetOldStyle(bool oldStyle) { oldStyle_ = oldStyle; }
    bool Execute();

    QFrame* PicturePanel() const { return panel_; }
    QLabel* PictureLabel() const { return label_; }
    QFrame* PaintPanel() const { return paintPanel_; }
    TPaintBox* PaintBox() const { return paintBox_; }
    // The picture the owner paints into the strip; emptied each time the dialog is shown.
    QImage Picture;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QFrame* panel_;
    QLabel* label_;
    QFrame* paintPanel_;
    TPaintBox* paintBox_;
    bool oldStyle_ = false;
};
