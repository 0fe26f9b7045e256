#include "app/fSplash.h"

#include "app/fMain.h"
#include "app/uCommandLine.h"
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
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
std::string gHelpFileName = "QZ6_EN.chm";
}

const std::string& HelpFileName() { return gHelpFileName; }

TSplashTick SplashTickAction(int tick, bool startedWithParameters) {
    TSplashTick action;
    action.showOk = tick >= 3;
    action.press = (tick >= 4 && startedWithParameters) || tick >= 9;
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
    if (candidate.size() == 10 && QFile::exists(QString::fromStdString(ProgramFolder() + candidate)))
        gHelpFileName = candidate;
    return debug;
}

TFormSplash::TFormSplash(const std::vector<std::string>& parameters, TInstanceLock& lock)
    : QDialog(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), lock_(lock),
      label1_(new QLabel("Velmorix 6.0", this)), labDebug_(new QLabel(this)), ok_(new QPushButton("OK", this)),
      timer_(new QTimer(this)) {
    setObjectName("FormSplash");
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(439, 330);
    label1_->setObjectName("Label1");
    label1_->setAlignment(Qt::AlignCenter);
    labDebug_->setObjectName("LabDebug");
    ok_->setObjectName("ButOK");
    ok_->setEnabled(false);
    ok_->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1_, 1);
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

void TFormSplash::Attach(TMainForm* mainForm) {
    main_ = mainForm;
    connect(mainForm, &TMainForm::FirstShown, this, [this] { timer_->start(); });
}

void TFormSplash::Timer1Timer() {
    ++ticks_;
    const TSplashTick action = SplashTickAction(ticks_, main_ != nullptr && main_->StartedWithParameters);
    if (action.showOk) {
        ok_->setEnabled(true);
        ok_->setVisible(true);
    }
    if (action.press) ok_->click();
}

void TFormSplash::ButOKClick() {
    timer_->stop();
    if (main_ != nullptr) {
        main_->setEnabled(true);
        if (main_->StartedWithParameters)
            for (const QString& name : main_->CommandLineFiles) main_->ReceiveHandOver(name);
    }
    close();
}

void TFormSplash::closeEvent(QCloseEvent* event) {
    lock_.Release();
    if (main_ != nullptr && main_->isMaximized()) {
        // The rectangle the window returns to from maximised.
        const QRect screen = main_->screen()->geometry();
        main_->setWindowState(main_->windowState() & ~Qt::WindowMaximized);
        main_->setGeometry(QRect(QPoint(200, 100), QPoint(screen.width() - 70, screen.height() - 50)));
        main_->setWindowState(main_->windowState() | Qt::WindowMaximized);
    }
    QDialog::closeEvent(event);
    deleteLater();
}
