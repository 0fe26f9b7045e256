#pragma once
// The one application object of the controls tests, made when the first widget needs it
// (by whichever test file comes first).
#include <QApplication>

inline void EnsureTestApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A first base of test fixtures that hold widgets as members.
struct TWithApplication {
    TWithApplication() { EnsureTestApplication(); }
};
