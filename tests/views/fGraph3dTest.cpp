#include "views/fGraph3d.h"

#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "tests/views/MainChildTestSupport.h"
#include "views/MainChildMenu.h"
#include "views/fGraph3dRules.h"
#include "views/FormHisto.h"
#include "views/FormZoom.h"
#include "views/fHeader.h"
#include "views/fStars.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace {

enum : int { kLeft = 37, kUp = 38, kRight = 39, kDown = 40 };

std::string TempName(const std::string& name) { return std::string(std::getenv("TMPDIR")) + "/3d-" + name; }

// The bits per pixel of a BMP file, 0 when it is none.
int BmpBits(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[30] = {};
    if (!in.read(header, sizeof header) || header[0] != 'B' || header[1] != 'M') return 0;
    return static_cast<uint8_t>(header[28]);
}

// Prints the bitmap on a PDF page, as the program's print service does on its printer.
class TPdfPrinter : public TPrintService {
public:
    explicit TPdfPrinter(std::string path) : path_(std::move(path)) {}
    bool PrintBitmap(const std::string& title, const TBitmap& bitmap) override {
        Title = title;
        QPdfWriter writer(QString::fromStdString(path_));
        QPainter page(&writer);
        const QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                           QImage::Format_RGB32);
        page.drawImage(QRect(0, 0, writer.width(), writer.width() * bitmap.Height() / bitmap.Width()),
                       image.mirrored(false, true));
        page.drawText(0, 100, QString::fromStdString(title));
        return true;
    }
    bool PrintPage(const std::string&, const std::function<void(QPainter&, int, int)>&) override { return false; }
    std::string Title;

private:
    std::string path_;
};

struct Form3d : MainChildFixture {
    // A shown 3-D view of a 60 x 40 image with a bright square in the middle.
    TForm3d& Show() {
        Open(60, 40, [](int x, int y) { return std::abs(x - 30) < 6 && std::abs(y - 20) < 6 ? 200.0f : 20.0f; });
        Show3dView(document);
        auto* form = dynamic_cast<TForm3d*>(document->View3d());
        if (form == nullptr) throw std::runtime_error("no 3-D view");
        form->resize(315, 346);
        return *form;
    }
    void SendToBox(TForm3d& form, QEvent::Type type, Qt::MouseButton button, QPoint at) {
        QMouseEvent event(type, at, form.PBox()->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), {});
        QApplication::sendEvent(form.PBox(), &event);
    }
};

} // namespace

TEST(Form3dRules, StatusTurnsAndFrames) {
    EXPECT_EQ(Status3dText(10 * kDegree, 20, 15), "Angle  =  10.0 \xC2\xB0   X = 20  Y = 15");
    EXPECT_EQ(Status3dText(359.99 * kDegree, 0, 0), "Angle  =  0.0 \xC2\xB0   X = 0  Y = 0");
    EXPECT_EQ(Status3dText(-5 * kDegree, 1, 2), "Angle  =  -5.0 \xC2\xB0   X = 1  Y = 2");
    EXPECT_NEAR(TurnedAngle(2 * kDegree, -5), 357 * kDegree, 1e-12);
    EXPECT_NEAR(TurnedAngle(355 * kDegree, 10), 5 * kDegree, 1e-12);
    EXPECT_EQ(SequenceFrameName("/tmp/a.b/turn.bmp", 7), "/tmp/a.b/turn007.bmp");
    EXPECT_EQ(SequenceFrameName("/tmp/a.b/turn", 71), "/tmp/a.b/turn071.bmp");
    EXPECT_EQ(SequenceFrameCount(5), 72);
    EXPECT_EQ(SequenceFrameCount(10), 36);
    EXPECT_EQ(SequenceFrameCount(7), 52);
    int width, height;
    PictureSize(2000, 12, 20, width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(1024, 4));
}

TEST(Form3dRules, MovesAndDrags) {
    // Facing angle 0, Up moves the centre 4 pixels up the image, Shift by an eighth of the picture.
    int x = 10, y = 10;
    MoveAlongView(0, true, false, 300, 200, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, 14));
    MoveAlongView(0, false, true, 300, 200, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, -13));
    MoveAlongView(90 * kDegree, true, false, 300, 200, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(6, -13));
    EXPECT_NEAR(RotateDragAngle(10 * kDegree, 100, 91), 20 * kDegree, 1e-12);
    EXPECT_NEAR(RotateDragAngle(10 * kDegree, 100, 120), -15 * kDegree, 1e-12);
    // A drag 20 pixels up at angle 0 moves the centre 20 pixels down the rows.
    PanDragCentre(0, 30, 20, 100, 100, 100, 80, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(30, 0));
    PanDragCentre(90 * kDegree, 30, 20, 100, 100, 100, 80, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(50, 20));
}

TEST_F(Form3d, OpensOnceCentredAndClosesItsLink) {
    TForm3d& form = Show();
    EXPECT_EQ(form.windowTitle(), "3D " + QString::fromStdString(document->NumberedName()));
    EXPECT_EQ(std::make_pair(form.CentreX(), form.CentreY()), std::make_pair(30, 20));
    EXPECT_EQ(form.Lab3D()->text(), "Angle  =  10.0 \xC2\xB0   X = 30  Y = 20");
    EXPECT_EQ(form.Palette().GetType(), 6);
    Show3dView(document);
    EXPECT_EQ(document->View3d(), &form);
    form.close();
    EXPECT_EQ(document->View3d(), nullptr);
}

// Run under valgrind or ASan: a window that still held its document after it died read freed memory.
TEST_F(Form3d, ToolWindowsLetGoOfTheDocumentBeforeItDies) {
    // Closed first and deleted (deferred) after its document.
    QPointer<TForm3d> closed(&Show());
    closed->close();
    delete window.data();
    ProcessDeletes();
    EXPECT_TRUE(closed.isNull());

    // Still open when the image window and its document go.
    Show();
    ShowZoomView(document);
    ShowStarListView(document);
    ShowHeaderView(document);
    ShowHistogramView(document);
    std::vector<QPointer<QWidget>> tools = {
        dynamic_cast<QWidget*>(document->View3d()), dynamic_cast<QWidget*>(document->ZoomView()),
        dynamic_cast<QWidget*>(document->StarsView()), dynamic_cast<QWidget*>(document->HeaderView()),
        dynamic_cast<QWidget*>(document->HistogramView())};
    for (const QPointer<QWidget>& tool : tools) ASSERT_FALSE(tool.isNull());
    delete window.data();
    for (const QPointer<QWidget>& tool : tools) EXPECT_TRUE(tool.isNull() || !tool->isVisible());
    QApplication::processEvents();
    ProcessDeletes();
    for (const QPointer<QWidget>& tool : tools) EXPECT_TRUE(tool.isNull());
}

TEST_F(Form3d, TheImageWindowMovesTheCentreUnlessLocked) {
    TForm3d& form = Show();
    Move(BoxOf(12, 7));
    EXPECT_EQ(std::make_pair(form.CentreX(), form.CentreY()), std::make_pair(12, 7));
    window->PopupChild()->Prepare(*document, TPointI{});
    window->PopupChild()->Item("Lockzoom1")->setChecked(true);
    Move(BoxOf(20, 9));
    EXPECT_EQ(std::make_pair(form.CentreX(), form.CentreY()), std::make_pair(12, 7));
    form.close();
}

TEST_F(Form3d, KeysTurnAndMove) {
    TForm3d& form = Show();
    form.FormKeyDown(kLeft, 0);
    EXPECT_NEAR(form.Angle(), 15 * kDegree, 1e-12);
    form.FormKeyDown(kLeft, ssShift);
    EXPECT_NEAR(form.Angle(), 25 * kDegree, 1e-12);
    form.SetAngle(0);
    form.FormKeyDown(kRight, 0);
    EXPECT_NEAR(form.Angle(), 355 * kDegree, 1e-12);
    form.SetAngle(0);
    form.FormKeyDown(kUp, 0);
    EXPECT_EQ(std::make_pair(form.CentreX(), form.CentreY()), std::make_pair(30, 24));
    form.FormKeyDown(kDown, 0);
    EXPECT_EQ(std::make_pair(form.CentreX(), form.CentreY()), std::make_pair(30, 20));
    form.close();
}

TEST_F(Form3d, ARightClickOpensTheMenuAndARightDragPans) {
    TForm3d& form = Show();
    SendToBox(form, QEvent::MouseButtonPress, Qt::RightButton, {100, 100});
    SendToBox(form, QEvent::MouseButtonRelease, Qt::RightButton, {102, 97});
    EXPECT_TRUE(form.Pop3d()->isVisible());
    form.Pop3d()->hide();
    form.SetAngle(0);
    SendToBox(form, QEvent::MouseButtonPress, Qt::RightButton, {100, 100});
    SendToBox(form, QEvent::MouseMove, Qt::RightButton, {100, 90});
    SendToBox(form, QEvent::MouseButtonRelease, Qt::RightButton, {100, 90});
    EXPECT_FALSE(form.Pop3d()->isVisible());
    EXPECT_EQ(std::make_pair(form.CentreX(), form.CentreY()), std::make_pair(30, 10));
    // A left drag turns by 5 degrees per 4 pixels.
    SendToBox(form, QEvent::MouseButtonPress, Qt::LeftButton, {100, 100});
    SendToBox(form, QEvent::MouseMove, Qt::LeftButton, {92, 100});
    SendToBox(form, QEvent::MouseButtonRelease, Qt::LeftButton, {92, 100});
    EXPECT_NEAR(form.Angle(), 10 * kDegree, 1e-12);
    form.close();
}

TEST_F(Form3d, SavesThePictureAndAFullTurnAs24BitFrames) {
    TForm3d& form = Show();
    ASSERT_TRUE(form.SaveToDisk(TempName("view.bmp")));
    EXPECT_EQ(BmpBits(TempName("view.bmp")), 24);
    ASSERT_TRUE(form.SaveSequence(TempName("turn.bmp")));
    for (const int frame : {0, 1, 35, 71}) EXPECT_EQ(BmpBits(TempName("turn") + SequenceFrameName("", frame)), 24);
    EXPECT_FALSE(std::filesystem::exists(TempName("turn072.bmp")));
    // Seventy-two steps of 5 degrees come back to the start.
    EXPECT_NEAR(form.Angle(), 10 * kDegree, 1e-9);
    const TMessageBoxHandler previous = SetMessageBoxHandler([](const std::string&, const std::string&, int) { return IDOK; });
    EXPECT_FALSE(form.SaveSequence(TempName("missing/turn.bmp")));
    SetMessageBoxHandler(previous);
    form.close();
}

TEST_F(Form3d, PrintsOnePage) {
    const std::string pdf = TempName("print.pdf");
    TPdfPrinter printer(pdf);
    DocumentServices().Printing = &printer;
    TForm3d& form = Show();
    form.Pop3d()->findChild<QAction*>("Print1")->trigger();
    EXPECT_EQ(printer.Title, "3D /tmp/velmorix-tests/m42.fit");
    std::ifstream in(pdf, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
    size_t pages = 0;
    for (size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        pages += text.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 1u);
    form.close();
}
