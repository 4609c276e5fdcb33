#pragma once

namespace quorvi {

// What the Preferences window asks of the application controller: the things the controller owns.
// Each is called after the window has written and saved the setting concerned.
class PreferencesDelegate {
public:
    virtual ~PreferencesDelegate() = default;
    // The tray item follows showIconMenubar.
    virtual void updateMenuBarIcon() = 0;
    // The application icon follows showArtworkDock.
    virtual void updateDockIcon() = 0;
    // Sign the controller's own VK client out: clears the identity, saves, asks for a new sign-in.
    virtual void logoutVkFromPreferences() = 0;
};

}  // namespace quorvi
