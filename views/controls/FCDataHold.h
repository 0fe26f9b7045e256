#pragma once
// A holder of one picture kept with a form, such as a strip of digits.
#include <QImage>
#include <QObject>

class TBMPDat : public QObject {
    Q_OBJECT
public:
    explicit TBMPDat(QObject* parent = nullptr) : QObject(parent) {}

    const QImage& Bitmap() const { return bitmap_; }
    // Keeps its own copy.
    void SetBitmap(const QImage& bitmap);

private:
    QImage bitmap_;
};
