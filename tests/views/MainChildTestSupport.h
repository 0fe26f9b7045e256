/*
 * Supplies the fixture for tests that need a real image window. The constructor installs the
 * window factory and the fake save commands, Open builds a document with its window and shows it,
 * and the helpers turn image positions into box positions and send mouse and key events. Open has
 * to run before any helper that uses the window. The held mouse buttons are remembered between
 * events, so a press, a move and a release form one gesture.
 */
#pragma once
// Image windows made through the real factory, shown offscreen, with the document fakes around
// them; mouse and key events are sent to the window as the user would make them.
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/ImaPanel.h"
#include "views/MainChild.h"
#include "views/MainChildFactory.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

// Records how a save was requested and writes no file. Tests set Succeed to choose the outcome.
class TFakeSaving : public TSaveCommands {
public:
    bool SaveImageFile(const std::string& fileName, bool data, TVelmoDocument& document, bool, bool sixteenBit) override {
        SavedSixteenBit = sixteenBit;
        SavedAs = fileName;
        SavedData = data;
        // The document counts as unchanged only after a successful save; a failed one leaves its
        // changes pending, which the close question relies on.
        if (Succeed) document.SetModified(false);
        return Succeed;
    }
    bool SaveWithDialog(bool data, TVelmoDocument& document) override {
        DialogShown = true;
        SavedData = data;
        if (Succeed) document.SetModified(false);
        return Succeed;
    }
    std::string SavedAs;
    bool SavedData = false;
    bool SavedSixteenBit = false;
    bool DialogShown = false;
    bool Succeed = true;
};

// Bases are constructed from left to right, so TWithApplication comes first: Qt needs its
// application object before the first widget.
struct MainChildFixture : TWithApplication, DocumentFixture, ::testing::Test {
    MainChildFixture() {
        InstallImageWindowFactory({});
        DocumentServices().Saving = &saving;
    }
    ~MainChildFixture() override {
        // The runner goes first because it may hold references to locals of a test that has ended.
        // The window is deleted while the factory is still installed; if it was closed already,
        // the pointer is null.
        SetSavePromptRunner({});
        delete window.data();
        RemoveImageWindowFactory();
    }

    // A document with its window, levels 0..255 and every pixel from value(x, y), shown.
    TMainChild& Open(int width, int height, const std::function<float(int, int)>& value = {}, bool colour = false) {
        std::unique_ptr<TVelmoDocument> created = CreateEmptyDocument(width, height, colour, true);
        // A thrown exception ends the test here. Fatal gtest assertions cannot be used in a
        // function that returns a value.
        if (!created || !created->CreateView(0)) throw std::runtime_error("no window");
        document = created.release();
        document->SetFileName("/tmp/velmorix-tests/m42.fit");
        TQImage& image = document->Image();
        // Every pixel is written, zeros included, because new planes are not cleared.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.SetPixel(x, y, value ? value(x, y) : 0.0f);
        document->SetVisualization(0, 0, 255);
        // The cast holds because the factory installed in the constructor makes the view.
        window = static_cast<TMainChild*>(document->ImageView());
        document->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        // Calls made while opening are dropped, so counts in a test cover only what it does
        // itself.
        journal.Calls.clear();
        return *window;
    }

    QWidget* Box() const { return window->ImPanel()->PaintBox(); }
    QPoint BoxOf(int x, int y) const {
        const TPanelPoint p = window->ImPanel()->ImageToScreen(x, y);
        return {p.X, p.Y};
    }
    void Send(QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* box = Box();
        const QPoint global = box->mapToGlobal(at);
        // The real cursor moves along, so code that asks for the cursor position gets the same
        // point as the event.
        QCursor::setPos(global);
        // Qt reports the buttons held after the event: a press includes its own button and a
        // release no longer does. In a left drag the move therefore carries Left as held, but no
        // button as its cause.
        if (type == QEvent::MouseButtonPress) buttons |= button;
        if (type == QEvent::MouseButtonRelease) buttons &= ~button;
        QMouseEvent event(type, at, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
        QApplication::sendEvent(box, &event);
    }
    void Press(Qt::MouseButton b, QPoint at, Qt::KeyboardModifiers m = {}) { Send(QEvent::MouseButtonPress, b, at, m); }
    void Move(QPoint at, Qt::KeyboardModifiers m = {}) { Send(QEvent::MouseMove, Qt::NoButton, at, m); }
    void Release(Qt::MouseButton b, QPoint at, Qt::KeyboardModifiers m = {}) {
        Send(QEvent::MouseButtonRelease, b, at, m);
    }
    void Click(QPoint at, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
        Press(b, at, m);
        Release(b, at, m);
    }
    void Drag(Qt::MouseButton b, QPoint from, QPoint to, Qt::KeyboardModifiers m = {}) {
        Press(b, from, m);
        Move(to, m);
        Release(b, to, m);
    }
    // True when the window took the key.
    bool Key(int qtKey, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers);
        // A new event starts as accepted, so without this an unhandled key would look taken.
        event.ignore();
        QApplication::sendEvent(window.data(), &event);
        return event.isAccepted();
    }
    void KeyUp(int qtKey, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyRelease, qtKey, modifiers);
        QApplication::sendEvent(window.data(), &event);
    }
    // Paints the box at once and returns only the image area, without the title or the status
    // panel.
    QImage Grab() const { return Box()->grab().toImage(); }
    // A closed window is deleted through a posted event. This delivers such events right away,
    // after which the window pointer reads null.
    void ProcessDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TFakeSaving saving;
    TVelmoDocument* document = nullptr;
    // Turns null by itself when the window is destroyed, which is how tests see that it closed.
    QPointer<TMainChild> window;
    Qt::MouseButtons buttons;
};
