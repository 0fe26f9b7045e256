#pragma once
// The windows of a fuzz target live in one offscreen application of the process.
#include <QApplication>

#include <cstdlib>

inline void EnsureFuzzApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    (void)application;
}
