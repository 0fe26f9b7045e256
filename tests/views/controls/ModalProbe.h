#pragma once
// What the first modal window that an action opens looks like while it is shown: whether it
// stays on top (its widget and its platform window) and who owns it. It is then closed, so the
// action's modal loop returns.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

struct TModalProbe {
    bool Shown = false;
    bool OnTop = false;
    bool HandleOnTop = false;
    const QWidget* Owner = nullptr;
};

inline TModalProbe ProbeFirstModal(const std::function<void()>& action) {
    TModalProbe probe;
    QTimer::singleShot(0, [&probe] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        probe.Shown = modal->isVisible();
        probe.OnTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        probe.HandleOnTop = modal->windowHandle() != nullptr &&
                            modal->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        probe.Owner = modal->parentWidget();
        modal->close();
    });
    action();
    return probe;
}
