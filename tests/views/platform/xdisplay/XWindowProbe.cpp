// Runs one check of the program's windows on a real X display (the test starts the server and,
// for some checks, a window manager) and prints "PASS" or what went wrong:
//   raise PEER     the outside program's window comes in front of a window that stays on top
//   minimise       minimising a tool window leaves the main window; the main window's minimise
//                  takes its tool windows along and gives them back
//   fit            a window shown past the screen's corner comes inside with the manager's frame
#include "views/controls/ToolWindows.h"
#include "views/platform/ProcessWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Settle(int milliseconds) {
    WaitFor([] { return false; }, milliseconds);
}

xcb_connection_t* Connection() { return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection(); }

// The root's children from the bottom of the stack to its top.
std::vector<xcb_window_t> StackOrder() {
    xcb_connection_t* connection = Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree == nullptr) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return order;
}

// The window's ancestor among the root's children: the manager's frame, or the window itself.
xcb_window_t TopLevelOf(xcb_window_t window) {
    xcb_connection_t* connection = Connection();
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (tree == nullptr) return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE) return window;
        window = parent;
    }
}

// The peer's window: the first of the root's descendants (two levels) that has its process id.
xcb_window_t PeerWindow(qint64 pid) {
    xcb_connection_t* connection = Connection();
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t pidAtom = atom->atom;
    std::free(atom);
    std::vector<xcb_window_t> windows = StackOrder();
    for (std::size_t i = 0, top = windows.size(); i < top; ++i) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, windows[i]), nullptr);
        if (tree == nullptr) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    for (const xcb_window_t window : windows) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool match = reply != nullptr && xcb_get_property_value_length(reply) == 4 &&
                           *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == static_cast<uint32_t>(pid);
        std::free(reply);
        if (match) return window;
    }
    return XCB_WINDOW_NONE;
}

int Position(xcb_window_t topLevel) {
    const std::vector<xcb_window_t> order = StackOrder();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == topLevel) return static_cast<int>(i);
    return -1;
}

int Fail(const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    return 1;
}

int Raise(const QString& peerProgram) {
    QWidget main;
    main.setWindowTitle("main");
    main.setGeometry(50, 50, 500, 400);
    main.show();
    QWidget tool(&main, kToolWindowFlags);
    tool.setWindowTitle("tool");
    tool.setGeometry(120, 120, 300, 200);
    tool.show();
    if (!WaitFor([&] { return tool.isVisible() && Position(TopLevelOf(static_cast<xcb_window_t>(tool.winId()))) >= 0; }))
        return Fail("the tool window did not show");
    QProcess peer;
    peer.start(peerProgram, {});
    if (!peer.waitForStarted(5000) || !peer.waitForReadyRead(5000)) return Fail("the peer did not start");
    Settle(300);
    // The tool window stays on top: before anything is asked, the peer is beneath it.
    tool.raise();
    Settle(300);
    const xcb_window_t peerWindow = PeerWindow(peer.processId());
    if (peerWindow == XCB_WINDOW_NONE) return Fail("no window of the peer");
    const auto peerAbove = [&] {
        return Position(TopLevelOf(peerWindow)) > Position(TopLevelOf(static_cast<xcb_window_t>(tool.winId())));
    };
    if (peerAbove()) return Fail("the peer opened above the tool window already: the check would prove nothing");
    RaiseWindowOfProcessWhenShown(peer.processId());
    const bool above = WaitFor(peerAbove, 5000);
    peer.kill();
    peer.waitForFinished(2000);
    return above ? (std::puts("PASS"), 0) : Fail("the peer stayed beneath the tool window");
}

int Minimise() {
    QWidget main;
    main.setWindowTitle("main");
    main.setGeometry(50, 50, 500, 400);
    ToolWindowsFollowMain(main);
    main.show();
    QWidget tool(&main, kToolWindowFlags);
    tool.setWindowTitle("tool");
    tool.setGeometry(120, 120, 300, 200);
    tool.show();
    if (!WaitFor([&] { return tool.isVisible() && main.isVisible(); })) return Fail("the windows did not show");
    Settle(500);
    tool.showMinimized();
    if (!WaitFor([&] { return tool.isMinimized(); })) return Fail("the tool window was not minimised");
    Settle(700);
    if (main.isMinimized()) return Fail("minimising the tool window minimised the main window");
    tool.showNormal();
    Settle(500);
    main.showMinimized();
    if (!WaitFor([&] { return main.isMinimized(); })) return Fail("the main window was not minimised");
    if (!WaitFor([&] { return !tool.isVisible(); })) return Fail("the tool window stayed while the main window was minimised");
    main.showNormal();
    if (!WaitFor([&] { return !main.isMinimized() && tool.isVisible(); }))
        return Fail("the tool window did not come back with the main window");
    std::puts("PASS");
    return 0;
}

int Fit() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    main.setGeometry(50, 50, 400, 300);
    main.show();
    QWidget tool(&main, kToolWindowFlags);
    tool.setWindowTitle("tool");
    KeepOnScreenWhenShown(tool);
    tool.resize(300, 200);
    tool.move(area.right() - 150, area.bottom() - 100);
    tool.show();
    const bool inside = WaitFor([&] { return tool.frameGeometry() != tool.geometry() && area.contains(tool.frameGeometry()); }, 3000);
    Settle(500); // and it stays there
    const QRect frame = tool.frameGeometry();
    if (!inside || !area.contains(frame))
        return Fail("the frame " + std::to_string(frame.left()) + "," + std::to_string(frame.top()) + " to " +
                    std::to_string(frame.right()) + "," + std::to_string(frame.bottom()) + " is not inside " +
                    std::to_string(area.right()) + "," + std::to_string(area.bottom()));
    std::puts("PASS");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (application.nativeInterface<QNativeInterface::QX11Application>() == nullptr) return Fail("not on X11");
    const std::string check = argc > 1 ? argv[1] : "";
    if (check == "raise" && argc > 2) return Raise(QString::fromLocal8Bit(argv[2]));
    if (check == "minimise") return Minimise();
    if (check == "fit") return Fit();
    return Fail("unknown check");
}
