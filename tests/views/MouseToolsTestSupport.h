/*
 * Gives mouse-gesture tests a panel and a way to send it presses, moves and releases. A sent event
 * goes through Send to the panel's paint box, and the panel's handlers pass it to the current
 * gesture in image coordinates. The gesture's status text and its click flag are copied into the
 * fixture, so a test can still read them after the gesture is freed. A test first opens a
 * document, then sets the kind if it isn't a rectangle, then sends events.
 */
#pragma once
// A panel whose mouse goes to a gesture of one kind, created on the first press and freed after
// the release that finishes it, as the image window does; the cursor follows the sent events.
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/ImaPanel.h"
#include "views/MouseTools.h"

#include <QCursor>
#include <QMouseEvent>
#include <gtest/gtest.h>

inline uint32_t ShiftOf(Qt::KeyboardModifiers modifiers) {
    uint32_t shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    return shift;
}

struct MouseToolFixture : TWithApplication, DocumentFixture, ::testing::Test {
    MouseToolFixture() {
        panel.OnPBoxMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers m, int x, int y) {
            // A gesture that isn't finished by its first release stays here, so a later press
            // reaches the same object and Start runs once per gesture.
            if (!dragger) {
                dragger = CreateDragger(kind);
                dragger->Start(&panel, document, ShiftOf(m), x, y);
            }
            dragger->MouseDown(x, y, ShiftOf(m));
        };
        panel.OnPBoxMouseMove = [this](Qt::MouseButtons, Qt::KeyboardModifiers m, int x, int y) {
            if (!dragger || !sending) return;
            dragger->MouseMove(x, y, ShiftOf(m));
            status = dragger->StatusText();
            // What the image window's status line shows during the gesture.
            mainWindow.LastStatus = status;
        };
        panel.OnPBoxMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers m, int x, int y) {
            if (!dragger) return;
            dragger->MouseUp(x, y, button, ShiftOf(m));
            if (!dragger->IsFinished()) return;
            // The click flag must be read before the reset, which destroys the object holding it.
            wasClick = dragger->IsClick();
            dragger.reset();
        };
    }

    void Show(int width, int height, int level = 0) {
        panel.resize(300, 200);
        panel.SetImageSize(width, height, level);
        panel.show();
        panel.UpdateLayout();
    }
    TVelmoDocument& Open(int width, int height) {
        document = &Windowed(width, height);
        Show(width, height);
        // Drops the calls recorded while the window was opened, so a test sees those of its own
        // gesture.
        journal.Calls.clear();
        return *document;
    }
    QPoint BoxOf(int x, int y) const {
        const TPanelPoint p = panel.ImageToScreen(x, y);
        return {p.X, p.Y};
    }
    void Send(QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* box = panel.PaintBox();
        const QPoint global = box->mapToGlobal(at);
        // Moving the cursor sends a move of its own; only the events sent here reach the gesture.
        QCursor::setPos(global);
        // The move caused by the cursor is delivered here, while sending is still false, and the
        // move handler drops it.
        QCoreApplication::processEvents();
        // Qt counts a pressed button among the held ones during its own press, and no longer
        // during its release, so the set changes before the event is built.
        if (type == QEvent::MouseButtonPress) buttons |= button;
        if (type == QEvent::MouseButtonRelease) buttons &= ~button;
        QMouseEvent event(type, at, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
        sending = true;
        QApplication::sendEvent(box, &event);
        sending = false;
    }
    void Press(Qt::MouseButton b, QPoint at, Qt::KeyboardModifiers m = {}) { Send(QEvent::MouseButtonPress, b, at, m); }
    void Move(QPoint at, Qt::KeyboardModifiers m = {}) { Send(QEvent::MouseMove, Qt::NoButton, at, m); }
    void Release(Qt::MouseButton b, QPoint at, Qt::KeyboardModifiers m = {}) {
        Send(QEvent::MouseButtonRelease, b, at, m);
    }
    void Drag(Qt::MouseButton b, QPoint from, QPoint to, Qt::KeyboardModifiers m = {}) {
        Press(b, from, m);
        Move(to, m);
        Release(b, to, m);
    }

    TImaPanel panel;
    TVelmoDocument* document = nullptr;
    // Declared after the panel and so destroyed before it, even when a test ends in the middle of
    // a gesture.
    std::unique_ptr<TDragger> dragger;
    int kind = dkRect;
    Qt::MouseButtons buttons;
    bool sending = false;
    bool wasClick = false;
    std::string status;
};
