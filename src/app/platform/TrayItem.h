#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class QMenu;

namespace quorvi {

// Quorvi's item in the desktop's system tray: the play state as its image, the status menu as
// its menu, and a click that brings the window forward. Shown while it exists.
class TrayItem : public QObject {
    Q_OBJECT
public:
    // False where the desktop offers no tray (GNOME without its tray extension, a bare X server).
    static bool available();

    // The menu is not owned; activated runs on a click of the item itself (not of its menu).
    TrayItem(QMenu* menu, std::function<void()> activated, QObject* parent = nullptr);
    ~TrayItem() override;

    // The pause image while the player plays, the play image otherwise.
    void setPlaying(bool playing);
    bool playing() const { return _playing; }
    const QSystemTrayIcon& icon() const { return _icon; }

private:
    QSystemTrayIcon _icon;
    std::function<void()> _activated;
    bool _playing = false;
};

}  // namespace quorvi
