#pragma once
// The one application object of the Qt tests, made when the first widget needs it (by whichever
// test file comes first), and the one way to wait for the event loop.
#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <clocale>
#include <functional>

inline void EnsureTestApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Qt takes the user's locale for the C library; the program puts numbers back to "." as here.
    std::setlocale(LC_NUMERIC, "C");
}

// A first base of test fixtures that hold widgets as members.
struct TWithApplication {
    TWithApplication() { EnsureTestApplication(); }
};

// Runs the event loop until the condition holds; a failure once the time is up, for
// ASSERT_TRUE / EXPECT_TRUE.
inline ::testing::AssertionResult WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return ::testing::AssertionFailure() << "condition still false after " << milliseconds << " ms";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return ::testing::AssertionSuccess();
}
