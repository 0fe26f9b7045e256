#pragma once
// The guide window's pictures: the frame with the star, reference and pulse marks, and the
// statistics page with the scatter of the drift log and its RA and Dec time graphs.
#include <QWidget>

class QPainter;
class TFormGuide;

class TGuideView : public QWidget {
public:
    TGuideView(TFormGuide& form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Frame coordinates (row 0 at the bottom) to the view's.
    QPointF ToView(double x, double y) const;
    bool NearEdge(const QPoint& p) const;
    TFormGuide& form_;
    bool mouseNearEdge_ = false;
};

class TGuideStatistics : public QWidget {
public:
    TGuideStatistics(TFormGuide& form, QWidget* parent);
    // The three graphs into the rectangles of the page.
    void PaintScatter(QPainter& painter, const QRect& box) const;
    // dec: the Dec graph, else the RA one.
    void PaintTimeGraph(QPainter& painter, const QRect& box, bool dec) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRect ScatterBox() const;
    TFormGuide& form_;
};
