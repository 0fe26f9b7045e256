#include "app/smalldialogs/fAbout.h"

#include "views/controls/FCLang.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <fpu_control.h>

namespace {

constexpr const char* kWebSite = "https://www.velmorix.org/";
constexpr const char* kWebMirror = "https://mirror.velmorix.org/";
constexpr const char* kForum = "https://forum.velmorix.org/";
constexpr QRgb kHoverColour = 0x800080;

} // namespace

QString MakerWebAddress(bool mirror) { return mirror ? kWebMirror : kWebSite; }

bool IsWebAddress(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme().compare("http", Qt::CaseInsensitive) == 0 || url.scheme().compare("https", Qt::CaseInsensitive) == 0);
}

TmUrlLabel::TmUrlLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setBold(true);
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
}

void TmUrlLabel::SetURL(const QString& url) {
    url_ = url;
    if (text() == objectName()) setText(url);
}

QString TmUrlLabel::Target() const {
    const QString target = url_.trimmed().isEmpty() ? text().trimmed() : url_.trimmed();
    return IsWebAddress(target) ? target : QString();
}

void TmUrlLabel::enterEvent(QEnterEvent* event) {
    savedColour_ = palette().color(QPalette::WindowText);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(kHoverColour));
    setPalette(p);
    QLabel::enterEvent(event);
}

void TmUrlLabel::leaveEvent(QEvent* event) {
    if (savedColour_.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, savedColour_);
        setPalette(p);
    }
    QLabel::leaveEvent(event);
}

void TmUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    emit Clicked();
    if (const QString target = Target(); !target.isEmpty()) QDesktopServices::openUrl(QUrl(target));
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent), notice_(new QLabel(this)) {
    setObjectName("FormAbout");
    setWindowTitle("About Velmorix");
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("<b>Velmorix 6.0</b>", this);
    title->setObjectName("LabTitle");
    layout->addWidget(title);
    notice_->setObjectName("Label1");
    notice_->setText("Tavro Velmorix 6.0\nImage processing for amateur astronomers.\n"
                     "With thanks to everyone who tested it and sent images.");
    notice_->installEventFilter(this);
    layout->addWidget(notice_);
    auto* libraries = new QLabel("Uses Qt, FreeImage, libjpeg and zlib.", this);
    libraries->setObjectName("LabLibraries");
    layout->addWidget(libraries);
    const std::pair<const char*, const char*> links[] = {
        {"UrlSite", kWebSite}, {"UrlMirror", kWebMirror}, {"UrlForum", kForum}};
    for (const auto& [name, address] : links) {
        auto* link = new TmUrlLabel(this);
        link->setObjectName(name);
        link->setText(name);
        link->SetURL(address);
        layout->addWidget(link);
    }
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ButOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    TFCLang(this).Translate();
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == notice_ && event->type() == QEvent::MouseButtonPress) {
        const auto modifiers = static_cast<QMouseEvent*>(event)->modifiers();
        if ((modifiers & Qt::ShiftModifier) && (modifiers & Qt::ControlModifier)) {
            fpu_control_t cw = 0;
            _FPU_GETCW(cw);
            notice_->setText(QString("%1").arg(static_cast<unsigned>(cw) & 0xFFFF, 4, 16, QChar('0')).toUpper());
        }
    }
    return QDialog::eventFilter(watched, event);
}
