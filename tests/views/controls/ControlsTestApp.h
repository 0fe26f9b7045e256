#pragma once
// One application object for the widget tests, made on first need (QT_QPA_PLATFORM=offscreen).
#include <QApplication>

inline void EnsureTestApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

#include <QTimer>

// One timeout of a control's timer, without waiting for it.
inline void FireTimer(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }
