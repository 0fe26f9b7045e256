#pragma once
// The About window and the link label it holds.
#include <QDialog>
#include <QLabel>

// A label that opens its address when clicked: blue, bold, underlined, purple under the pointer.
// Only http and https addresses are opened.
class TmUrlLabel : public QLabel {
    Q_OBJECT
public:
    explicit TmUrlLabel(QWidget* parent = nullptr);

    QString URL() const { return url_; }
    // When the caption still equals the control's name it shows the address.
    void SetURL(const QString& url);
    // The trimmed address, else the trimmed caption, when it is a web address; empty otherwise.
    QString Target() const;

signals:
    void Clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString url_;
    QColor savedColour_;
};

// Whether a link target is an http or https address.
bool IsWebAddress(const QString& target);
// The maker's web site, or its mirror.
QString MakerWebAddress(bool mirror);

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
    QLabel* Label1() const { return notice_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* notice_;
};
