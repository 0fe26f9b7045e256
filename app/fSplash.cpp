#include "app/fSplash.h"

#include "app/mainwindow/fMain.h"
#include "app/uCommandLine.h"
#include "app/uProgramLook.h"
#include "app/uSingleInstance.h"
#include "core/LibAutosave.h"
#include "core/LibFolders.h"
#include "core/LibLang.h"
#include "core/uRegistr.h"
#include "core/uVelmorix.h"
#include "views/controls/FCLang.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {
std::string gHelpFileName = "QZ6_EN.chm";
}

const std::string& HelpFileName() { return gHelpFileName; }

TSplashTick SplashTickAction(int tick) {
    TSplashTick action;
    action.showOk = tick >= 3;
    action.press = tick >= 9;
    return action;
}

bool LoadProgramState(const std::vector<std::string>& parameters) {
    Autosaver().LoadFromFile(kProductFolderName, kFormStateFileName);
    Options().Initialize([](std::string_view family) { return QFontDatabase::hasFamily(QString::fromUtf8(family)); });
    Options().LoadOptions();
    gHelpFileName = "QZ6_EN.chm";
    TRegyData registry;
    ReadRegySettings(registry);
    const std::string languageFile = Options().LanguageFolder() + LanguageFileName(registry.Language);
    if (!QFile::exists(QString::fromStdString(languageFile))) return false;
    TFCLang::LoadLanguage(QString::fromStdString(languageFile));
    const bool debug = IsLanguageDebugStart(parameters);
    if (debug) StartMissingLog();
    const std::string candidate = "QZ6_" + TranslateString("_LANGUAGE") + ".chm";
    if (candidate.size() == 10 && QFile::exists(QString::fromStdString(DataFolder() + candidate)))
        gHelpFileName = candidate;
    return debug;
}

TFormSplash::TFormSplash(const std::vector<std::string>& parameters, TInstanceLock& lock)
    : QDialog(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), lock_(lock),
      label1_(new QLabel(this)), labDebug_(new QLabel(this)), ok_(new QPushButton("OK", this)),
      timer_(new QTimer(this)) {
    setObjectName("FormSplash");
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(439, 330);
    label1_->setObjectName("Label1");
    label1_->setAlignment(Qt::AlignCenter);
    // Light texts on the painted night sky.
    QPalette texts = palette();
    texts.setColor(QPalette::WindowText, QColor(0xE8, 0xEE, 0xFF));
    label1_->setPalette(texts);
    labDebug_->setPalette(texts);
    labDebug_->setObjectName("LabDebug");
    ok_->setObjectName("ButOK");
    ok_->setEnabled(false);
    ok_->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(label1_);
    layout->addWidget(labDebug_);
    layout->addWidget(ok_, 0, Qt::AlignRight);
    timer_->setObjectName("Timer1");
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &TFormSplash::Timer1Timer);
    connect(ok_, &QPushButton::clicked, this, &TFormSplash::ButOKClick);

    if (LoadProgramState(parameters)) label1_->setText("---- LANG DEBUG ----");
    TFCLang(this).Translate();
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
    show();
    repaint();
}

// The program's icon, name, version and maker on a night sky.
void TFormSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x0B, 0x13, 0x30));
    sky.setColorAt(1, QColor(0x2F, 0x4F, 0x9A));
    painter.fillRect(rect(), sky);
    painter.setPen(QColor(0x7F, 0xA8, 0xE8));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawPixmap(QRect(width() / 2 - 48, 40, 96, 96), ProgramIcon().pixmap(96));
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 150, width(), 50), Qt::AlignCenter, "Velmorix");
    font.setPixelSize(18);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(0, 200, width(), 28), Qt::AlignCenter, TranslateQString("Version") + " 6.0");
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(0xB8, 0xC8, 0xF0));
    painter.drawText(QRect(0, 230, width(), 22), Qt::AlignCenter, "Tavro");
}

void TFormSplash::Attach(TMainForm* mainForm) {
    main_ = mainForm;
    connect(mainForm, &TMainForm::FirstShown, this, [this] {
        if (main_->StartedWithParameters) {
            // Queued, so that the main window's first paint is not held up by the files.
            QTimer::singleShot(0, this, &TFormSplash::ButOKClick);
            return;
        }
        // Keys reach the window while the splash shows.
        main_->setEnabled(true);
        timer_->start();
    });
}

void TFormSplash::Timer1Timer() {
    ++ticks_;
    const TSplashTick action = SplashTickAction(ticks_);
    if (action.showOk) {
        ok_->setEnabled(true);
        ok_->setVisible(true);
    }
    if (action.press) ok_->click();
}

void TFormSplash::ButOKClick() {
    // Once only: the user's press may come before the queued one.
    if (std::exchange(pressed_, true)) return;
    timer_->stop();
    // The splash goes first: a file that fails to open shows its box over the main window.
    TMainForm* main = main_;
    close();
    if (main != nullptr) {
        main->setEnabled(true);
        if (main->StartedWithParameters)
            for (const QString& name : main->CommandLineFiles) main->ReceiveHandOver(name);
    }
}

void TFormSplash::closeEvent(QCloseEvent* event) {
    lock_.Release();
    if (main_ != nullptr && main_->isMaximized()) {
        // The rectangle the window returns to from maximised; a window that started maximised
        // has it already, and leaving the maximised state to set it would upset the layout.
        const QRect restore = MaximisedRestoreBounds(main_->screen()->geometry());
        if (main_->normalGeometry() != restore) {
            main_->setWindowState(main_->windowState() & ~Qt::WindowMaximized);
            main_->setGeometry(restore);
            main_->setWindowState(main_->windowState() | Qt::WindowMaximized);
        }
    }
    QDialog::closeEvent(event);
    deleteLater();
}
