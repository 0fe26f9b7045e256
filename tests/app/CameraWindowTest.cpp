// "Camera control" over the built-in simulators and a recording driver installed as "d_abc.so":
// the driver lists, the Setup clicks, the exposure settings and the image that arrives.
#include "app/camera/fCamera.h"
#include "app/mainwindow/fMain.h"
#include "app/camera/uCameraRules.h"
#include "app/commands/uDocumentServices.h"
#include "app/uProgramForms.h"
#include "app/camera/uQCamera.h"
#include "app/commands/uQZMaster.h"
#include "core/LibUiHooks.h"
#include "plugin/camera/uSimulState.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CameraDrivers.h"
#include "tests/app/CameraTestClock.h"
#include "tests/app/FakeImageWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <tuple>

#include <fstream>

namespace {

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

void Choose(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
}

struct CameraWindowTest : ::testing::Test {
    TAppHome home;
    TQZMaster commands;
    TFakeImageWindowFactory factory;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TDocumentServicesInstall> services;
    TCameraTestClock clock;
    TSimulatorRandom previousRandom;
    std::vector<std::string> boxes;
    TMessageBoxHandler previousBoxes;

    void SetUp() override {
        main = std::make_unique<TMainForm>(TInstanceState::First);
        services = std::make_unique<TDocumentServicesInstall>(*main);
        ProgramForms().Main = main.get();
        previousRandom = SetSimulatorRandom([](int32_t n) { return n / 2; });
        previousBoxes = SetMessageBoxHandler([this](const std::string&, const std::string& text, int) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHandler(previousBoxes);
        SetSimulatorRandom(previousRandom);
        ProgramForms() = TProgramForms();
        main.reset();
        services.reset();
    }
    // The recording driver as the program folder's "d_abc.so".
    void* InstallAbc() {
        void* library = InstallWindowDriver("d_newer", home.program, "d_abc.so");
        ResetDriver(library, 1, 0);
        return library;
    }
    std::unique_ptr<TFormCamera> Form() { return std::make_unique<TFormCamera>(main.get()); }
    int ImageWindows() const { return static_cast<int>(main->Area()->subWindowList().size()); }
};

TEST_F(CameraWindowTest, TheSimulatorAloneConnectsWithItsNameAndBinnings) {
    const auto form = Form();
    EXPECT_EQ(form->windowTitle(), "Camera control");
    EXPECT_EQ(Items(form->CBDriversCCD()), QStringList{"SIMULATOR"});
    EXPECT_EQ(Items(form->CBDriversGUD()), QStringList{"SIMULATOR"});
    EXPECT_FALSE(form->ButStart()->isEnabled());
    EXPECT_FALSE(form->ButCheckGUD()->isEnabled());
    EXPECT_EQ(form->CBTime()->currentText(), "3.0");
    const auto labelColour = [&] { return form->LabSetupGUD()->palette().color(QPalette::WindowText); };
    EXPECT_EQ(labelColour(), QColor(0x88, 0x88, 0x88));

    form->ButCheckCCDClick();
    EXPECT_EQ(boxes, std::vector<std::string>{"Camera Simulator connected"});
    EXPECT_EQ(form->windowTitle(), "Camera Simulator - Control panel");
    EXPECT_EQ(Items(form->CBBinning()), (QStringList{"1 X 1", "2 X 2", "3 X 3"}));
    EXPECT_EQ(form->ButBinning()->text(), "1 x 1");
    EXPECT_EQ(form->ImagingCamera().DriverFileName(), "d_simulator.so");
    EXPECT_TRUE(form->ButStart()->isEnabled());
    EXPECT_TRUE(form->ButCheckGUD()->isEnabled());
    EXPECT_TRUE(form->ButWheel()->isEnabled());
    EXPECT_EQ(labelColour(), QGuiApplication::palette().color(QPalette::WindowText));
    // The guide row waits for a guide camera: the simulator has no guide chip.
    EXPECT_FALSE(form->ButFocus2()->isEnabled());
    EXPECT_TRUE(CameraDriverSync);

    // A second click keeps the driver and only shows its set-up again.
    form->ButCheckCCDClick(false);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(form->ImagingCamera().Connected());
}

TEST_F(CameraWindowTest, TheSequenceAndDarkFlatPagesShowThePanelsControlsWithoutAction) {
    const auto form = Form();
    const QTabWidget* pages = form->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    QStringList titles;
    for (int i = 0; i < pages->count(); ++i) titles << pages->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Setup", "Settings", "Image", "Sequence", "Dark/Flat", "Focus/Guide"}));
    const struct {
        const char* name;
        int low, high, value;
    } numbers[] = {{"EdSeqFirst", 1, 9999, 1}, {"EdSeqLast", 1, 9999, 5}, {"EdDitherX", 0, 9, 2},
                   {"EdDitherY", 0, 9, 2},     {"EdDitherN", 1, 100, 1}};
    for (const auto& n : numbers) {
        const auto* box = form->findChild<QSpinBox*>(n.name);
        ASSERT_NE(box, nullptr) << n.name;
        EXPECT_EQ(std::make_tuple(box->minimum(), box->maximum(), box->value()), std::make_tuple(n.low, n.high, n.value))
            << n.name;
    }
    EXPECT_EQ(form->findChild<QLineEdit*>("EdSeqName")->text(), "M31");
    EXPECT_EQ(form->findChild<QLabel*>("LabSeqPattern")->text(), "000.fit");
    for (const char* name : {"CBSeqNewWindow", "CBAutosave", "CBDrift"}) EXPECT_NE(form->findChild<QCheckBox*>(name), nullptr) << name;
    for (const char* kind : {"Dark", "Flat"}) {
        EXPECT_TRUE(form->findChild<QRadioButton*>(QString("RB") + kind + "Disabled")->isChecked()) << kind;
        // Shown as the panel has it; this window does not correct its frames.
        form->findChild<QPushButton*>(QString("ButSel") + kind)->click();
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ImageWindows(), 0);
}

TEST_F(CameraWindowTest, DriversOfTheProgramFolderAreListedWithoutTheGuideOnes) {
    for (const char* name : {"d_abc.so", "d_abc_Guide.so", "g_xyz.so", "d_zz.txt"}) std::ofstream(home.program + name) << "x";
    const auto form = Form();
    EXPECT_EQ(Items(form->CBDriversCCD()), (QStringList{"SIMULATOR", "ABC"}));
    EXPECT_EQ(Items(form->CBDriversGUD()), (QStringList{"SIMULATOR", "ABC"}));
}

TEST_F(CameraWindowTest, TheRememberedChoicesAreSelectedWithinTheLists) {
    InstallAbc();
    Options().Camera.DriverCCD = 1;
    Options().Camera.DriverGUD = 7;
    const auto form = Form();
    EXPECT_EQ(form->CBDriversCCD()->currentText(), "ABC");
    EXPECT_EQ(form->CBDriversGUD()->currentText(), "ABC");
    Options().Camera = TCameraOptions();
}

TEST_F(CameraWindowTest, AGuideCameraWithoutItsGuideFileBindsTheCameraFile) {
    void* library = InstallAbc();
    const auto form = Form();
    form->ButCheckCCDClick(false);  // the simulator, silently
    ASSERT_TRUE(form->ImagingCamera().Connected());
    Choose(form->CBDriversGUD(), "ABC");
    form->ButCheckGUDClick();
    EXPECT_EQ(form->GuideCamera().DriverFileName(), "d_abc.so");
    EXPECT_TRUE(form->GuideCamera().Connected());
    EXPECT_EQ(Options().Camera.DriverGUD, 1);
    EXPECT_NE(DriverLog(library).find("d_SetupCCD:0"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
    Options().Camera = TCameraOptions();
    ::dlclose(library);
}

TEST_F(CameraWindowTest, TheSameDriverForBothCamerasGivesTheSameFamilyMessage) {
    void* library = InstallAbc();
    const auto form = Form();
    Choose(form->CBDriversCCD(), "ABC");
    form->ButCheckCCDClick(false);
    ASSERT_TRUE(form->ImagingCamera().Connected());
    EXPECT_EQ(form->windowTitle(), "Newer family");
    Choose(form->CBDriversGUD(), "ABC");
    form->ButCheckGUDClick();
    EXPECT_EQ(boxes, std::vector<std::string>{"To command two cameras of the same family consult the Guide."});
    EXPECT_EQ(form->GuideCamera().DriverFileName(), "<none>");
    Options().Camera = TCameraOptions();
    ::dlclose(library);
}

TEST_F(CameraWindowTest, ADriverThatDoesNotBindIsReportedAndTriedAgain) {
    void* library = InstallWindowDriver("d_neither", home.program, "d_bad.so");
    const auto form = Form();
    Choose(form->CBDriversCCD(), "BAD");
    for (int click = 0; click < 2; ++click) {
        form->ButCheckCCDClick();
        EXPECT_EQ(boxes.back(), "Cannot load driver: d_bad.so");
        EXPECT_EQ(form->windowTitle(), "Camera control");
        EXPECT_FALSE(form->ButStart()->isEnabled());
        EXPECT_FALSE(form->ButCheckGUD()->isEnabled());
    }
    EXPECT_EQ(boxes.size(), 2u);
    ::dlclose(library);
}

TEST_F(CameraWindowTest, AGuideDriverThatIsMissingIsReported) {
    const TGuideDriverChoice choice = ChooseGuideDriver(home.program, "XYZ");
    EXPECT_FALSE(choice.file);
    EXPECT_EQ(choice.missing, "d_xyz.so");
    std::ofstream(home.program + "g_xyz.so") << "x";
    EXPECT_EQ(ChooseGuideDriver(home.program, "XYZ").file, "g_xyz.so");
    EXPECT_EQ(ChooseGuideDriver(home.program, "SIMULATOR").file, "g_simulator.so");
}

TEST_F(CameraWindowTest, TheExposureTakesTheSubframeAndTheTimeBox) {
    void* library = InstallAbc();
    const auto form = Form();
    Choose(form->CBDriversCCD(), "ABC");
    form->ButCheckCCDClick(false);
    ASSERT_TRUE(form->ButStart()->isEnabled());
    form->EdSubW()->setValue(50);
    form->EdSubH()->setValue(50);
    form->EdSubX()->setValue(25);
    form->EdSubY()->setValue(25);
    form->CBTime()->setEditText("ten");
    ResetDriver(library, 1, 1);  // still exposing: the exposure stays in progress
    form->ButStartClick();
    EXPECT_EQ(form->CBTime()->currentText(), "10.0");
    EXPECT_EQ(form->ButStart()->text(), "STOP");
    EXPECT_EQ(form->StatusLab1()->text(), "Exposure ...");
    const std::string log = DriverLog(library);
    EXPECT_NE(log.find("d_Subframe:25000,25000,50000,50000,0 d_StartExposure:10000,1"), std::string::npos) << log;
    // A click while it runs starts nothing.
    form->ButStartClick();
    EXPECT_EQ(DriverLog(library).find("d_StartExposure", log.find("d_StartExposure") + 1), std::string::npos);
    Options().Camera = TCameraOptions();
    form->ImagingCamera().Disconnect();
    ::dlclose(library);
}

TEST_F(CameraWindowTest, AnExposureArrivesAsAnImageWindowOfTheFrameSize) {
    const auto form = Form();
    form->ButCheckCCDClick(false);
    form->CBTime()->setEditText("0.5");
    form->StartExposure(false);
    EXPECT_EQ(Items(form->CBTime()).last(), "0.5");
    ASSERT_TRUE(TCameraTestClock::WaitFor([&] { return form->ImagingCamera().State() == csReady; }));
    form->TimerMainTimer();
    EXPECT_EQ(form->StatusLab1()->text(), "OK");
    EXPECT_EQ(form->ButStart()->text(), "START");
    ASSERT_EQ(ImageWindows(), 1);
    auto* window = dynamic_cast<TFakeImageWindow*>(main->Area()->subWindowList().front());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Document()->Width(), 448);
    EXPECT_EQ(window->Document()->Height(), 320);
    EXPECT_EQ(form->ImagingCamera().State(), csIdle);
}

TEST_F(CameraWindowTest, AnImageWithoutAWindowReportsBitmapMemoryErrorAndLeavesNoDocument) {
    struct TNoWindows : TDocumentViewFactory {
        TNoWindows() { previous = RegisterDocumentViewFactory(this); }
        ~TNoWindows() override { RegisterDocumentViewFactory(previous); }
        TImageView* CreateImageView() override { return nullptr; }
        TDocumentViewFactory* previous = nullptr;
    } noWindows;
    const auto form = Form();
    form->ButCheckCCDClick(false);
    form->StartExposure(true);
    ASSERT_TRUE(TCameraTestClock::WaitFor([&] { return form->ImagingCamera().State() == csReady; }));
    form->TimerMainTimer();
    EXPECT_EQ(form->StatusLab1()->text(), "Bitmap memory error");
    EXPECT_EQ(ImageWindows(), 0);
    form->TimerMainTimer();
    EXPECT_EQ(form->StatusLab1()->text(), "Bitmap memory error");  // nothing more arrives
}

TEST_F(CameraWindowTest, AShiftCtrlClickOnTheToneBarShowsTheOneCameraWindow) {
    main->show();
    QLabel* bar = main->ImageBar();
    auto click = [&](Qt::KeyboardModifiers modifiers) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), bar->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(bar, &press);
    };
    click(Qt::ShiftModifier);
    EXPECT_EQ(main->findChild<TFormCamera*>(), nullptr);
    click(Qt::ShiftModifier | Qt::ControlModifier);
    auto* form = main->findChild<TFormCamera*>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    form->hide();
    click(Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(main->findChildren<TFormCamera*>().size(), 1);
    EXPECT_TRUE(form->isVisible());
}

TEST(CameraRulesTest, BinningCaptionsTimesAndChipUnits) {
    struct TBinning {
        const char* text;
        const char* shortText;
    };
    for (const TBinning c : {TBinning{"1 X 1", "1 x 1"}, TBinning{"", "1 x 1"}, TBinning{"2X2", "2x2"},
                             TBinning{"10 X 10 fast", "10 X 10"}, TBinning{"XX", "XX"}, TBinning{"X X 1", "X x 1"}})
        EXPECT_EQ(BinningShortText(c.text), c.shortText) << c.text;
    struct TTime {
        const char* text;
        double seconds;
        bool replaced;
    };
    for (const TTime c : {TTime{"3.0", 3, false}, TTime{" 0 ", 0, false}, TTime{"abc", 10, true}, TTime{"-1", 10, true},
                          TTime{"", 10, true}, TTime{"2,5", 10, true}}) {
        const TExposureTime time = ParseExposureTime(c.text);
        EXPECT_EQ(time.seconds, c.seconds) << c.text;
        EXPECT_EQ(time.shownText.has_value(), c.replaced) << c.text;
    }
    EXPECT_EQ(ExposureTimeText(10), "10");
    EXPECT_EQ(ExposureTimeText(2.5), "2.5");
    EXPECT_EQ(ChipUnits(25), 25000);
    EXPECT_EQ(ChipUnits(99.9), 99900);
    EXPECT_EQ(DriverFile("d_", "SIMULATOR"), "d_simulator.so");
}

}  // namespace
