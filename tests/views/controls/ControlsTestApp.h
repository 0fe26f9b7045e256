#pragma once
// The application object of the widget tests and a way to run a control's timer without waiting.
#include "tests/views/controls/TestApplication.h"

#include <QTimer>

// One timeout of a control's timer.
inline void FireTimer(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }
