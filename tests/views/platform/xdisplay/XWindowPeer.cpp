// A plain X client standing in for an outside program (the help viewer): one mapped top-level
// window carrying its process id, until it is ended. "ready" on standard output once mapped. With
// "utility-first" it shows a small utility window of the same process before, and ends that one
// once its main window is mapped, as a viewer does while it starts.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

xcb_window_t NewWindow(xcb_connection_t* connection, const xcb_screen_t* screen, int x, int y, int width, int height) {
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    return window;
}

int main(int argc, char** argv) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 2;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t utility = XCB_WINDOW_NONE;
    if (argc > 1 && std::strcmp(argv[1], "utility-first") == 0) {
        utility = NewWindow(connection, screen, 300, 300, 60, 40);
        const xcb_atom_t type = Atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, utility, Atom(connection, "_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &type);
        xcb_map_window(connection, utility);
        xcb_flush(connection);
        usleep(1000000); // the window stands alone for a moment, as the viewer's does
    }
    const xcb_window_t window = NewWindow(connection, screen, 100, 100, 240, 160);
    const char title[] = "window peer";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    bool told = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if (!told && (event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
            reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window) {
            if (utility != XCB_WINDOW_NONE) xcb_destroy_window(connection, utility);
            xcb_flush(connection);
            std::puts("ready");
            std::fflush(stdout);
            told = true;
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
