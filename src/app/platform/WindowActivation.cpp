#include "app/platform/WindowActivation.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace quorvi {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return found;
}

// Sends the window manager a request about the window, as a client message to the root window.
// False where there is no X11 connection or the window manager knows no such request.
bool askWindowManager(QWidget* window, const char* request, std::array<uint32_t, 5> data) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t type = atom(connection, request);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (type == XCB_ATOM_NONE || !screen) {
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

// The source indication of a request made by an application (not a pager).
constexpr uint32_t kFromApplication = 1;

}  // namespace

unsigned long startupTimeOf(const std::string& startupId) {
    const std::size_t at = startupId.rfind("_TIME");
    if (at == std::string::npos) {
        return 0;
    }
    unsigned long time = 0;
    const char* first = startupId.data() + at + 5;
    const char* last = startupId.data() + startupId.size();
    auto [end, error] = std::from_chars(first, last, time);
    return error == std::errc() && end == last ? time : 0;
}

void bringToFront(QWidget* window, const std::string& activationToken) {
    const QString platform = QGuiApplication::platformName();
    if (!activationToken.empty() && platform.startsWith(QLatin1String("wayland"))) {
        // Qt's Wayland activation takes the token from here when the window asks to be active.
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    }
    // A minimised window comes back as it was before, not still in the task bar.
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (platform == QLatin1String("xcb")) {
        // Activation as the result of the listener's own action at the launch's time.
        if (const unsigned long time = startupTimeOf(activationToken)) {
            askWindowManager(window, "_NET_ACTIVE_WINDOW",
                             {kFromApplication, static_cast<uint32_t>(time), 0, 0, 0});
        }
    }
}

bool showOnAllDesktops(QWidget* window, bool on) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return false;
    }
    constexpr uint32_t kRemove = 0, kAdd = 1;
    const xcb_atom_t sticky = atom(x11->connection(), "_NET_WM_STATE_STICKY");
    return sticky != XCB_ATOM_NONE &&
           askWindowManager(window, "_NET_WM_STATE",
                            {on ? kAdd : kRemove, sticky, 0, kFromApplication, 0});
}

}  // namespace quorvi
