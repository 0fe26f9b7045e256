#include "views/platform/ProcessWindows.h"

#include "views/controls/ModalsInFront.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kTryEveryMs = 100, kTryForMs = 15000;
// _NET_ACTIVE_WINDOW's and _NET_WM_STATE's source indication: a pager, acting for the user.
constexpr uint32_t kSourcePager = 2;
constexpr uint32_t kStateAdd = 1;
// _NET_MOVERESIZE_WINDOW: north-west gravity, x, y, width and height given, from a pager.
constexpr uint32_t kMoveResizeAll = 1 | (0xF << 8) | (kSourcePager << 12);

template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<xcb_window_t> WindowList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 4096);
    const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW) return {};
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {ids, ids + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<xcb_window_t> Children(xcb_connection_t* connection, xcb_window_t window) {
    const TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr),
                                              &std::free);
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

bool HasCardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, uint32_t value) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1);
    const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4 &&
           *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == value;
}

// The program's main kind of window: of the normal type, or of none given. A viewer can show a
// passing utility window of its own for a moment before its main window.
bool IsNormalWindow(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16);
    const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) == 0) return true;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const xcb_atom_t normal = Atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL");
    return std::find(types, types + xcb_get_property_value_length(reply.get()) / 4, normal) !=
           types + xcb_get_property_value_length(reply.get()) / 4;
}

bool IsShown(xcb_connection_t* connection, xcb_window_t window) {
    const TReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
           attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && !attributes->override_redirect;
}

void SendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const std::vector<uint32_t>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) message.data.data32[i] = data[i];
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// A viewer's own first size is a small window: it gets two thirds of the free area's width and
// three quarters of its height, in its middle, unless it is at least half as large already.
void GiveRoomToRead(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, bool managed) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const TReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (screen == nullptr || !geometry) return;
    const QRect area = screen->availableGeometry();
    if (geometry->width >= area.width() / 2 && geometry->height >= area.height() / 2) return;
    const int width = area.width() * 2 / 3, height = area.height() * 3 / 4;
    const uint32_t x = static_cast<uint32_t>(area.left() + (area.width() - width) / 2);
    const uint32_t y = static_cast<uint32_t>(area.top() + (area.height() - height) / 2);
    if (managed) {
        SendToRoot(connection, root, window, Atom(connection, "_NET_MOVERESIZE_WINDOW"),
                   {kMoveResizeAll, x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
        return;
    }
    const uint32_t values[] = {x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(connection, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
}

} // namespace

bool RaiseWindowOfProcess(qint64 pid) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || pid <= 0) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) return false;
    const xcb_window_t root = screen->root;
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    // The manager's list of the windows it manages; without a manager the top-level windows are the
    // root's children.
    std::vector<xcb_window_t> candidates = WindowList(connection, root, Atom(connection, "_NET_CLIENT_LIST"));
    const bool managed = !candidates.empty();
    if (!managed) candidates = Children(connection, root);
    xcb_window_t found = XCB_WINDOW_NONE;
    for (const xcb_window_t window : candidates) {
        if (HasCardinal(connection, window, pidAtom, static_cast<uint32_t>(pid)) && IsShown(connection, window) &&
            IsNormalWindow(connection, window)) {
            found = window;
            break;
        }
    }
    if (found == XCB_WINDOW_NONE) return false;
    GiveRoomToRead(connection, root, found, managed);
    if (managed) {
        if (StayOnTopWindowShown(nullptr))
            SendToRoot(connection, root, found, Atom(connection, "_NET_WM_STATE"),
                       {kStateAdd, Atom(connection, "_NET_WM_STATE_ABOVE"), XCB_ATOM_NONE, kSourcePager});
        SendToRoot(connection, root, found, Atom(connection, "_NET_ACTIVE_WINDOW"),
                   {kSourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, found, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection);
    return true;
}

void RaiseWindowOfProcessWhenShown(qint64 pid) {
    if (qGuiApp == nullptr || qGuiApp->nativeInterface<QNativeInterface::QX11Application>() == nullptr) return;
    auto* timer = new QTimer(qGuiApp);
    auto tries = std::make_shared<int>(kTryForMs / kTryEveryMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, tries] {
        if (RaiseWindowOfProcess(pid) || --*tries <= 0) timer->deleteLater();
    });
    timer->start(kTryEveryMs);
}
