#include "app/platform/WindowActivation.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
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

// Asks the window manager to activate the window as the result of the listener's own action at
// that time (a source indication of 1, an application, with the launch's user time).
void requestX11Activation(QWidget* window, unsigned long userTime) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (active == XCB_ATOM_NONE || !screen) {
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = active;
    message.data.data32[0] = 1;
    message.data.data32[1] = static_cast<uint32_t>(userTime);
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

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
    window->show();
    window->raise();
    window->activateWindow();
    if (platform == QLatin1String("xcb")) {
        if (const unsigned long time = startupTimeOf(activationToken)) {
            requestX11Activation(window, time);
        }
    }
}

}  // namespace quorvi
