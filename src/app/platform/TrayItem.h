#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class QMenu;
class QPalette;

namespace quorvi {

// Quorvi's item in the desktop's system tray: the play state as its image, the track and the
// state as its tooltip, the status menu as its menu. A click brings the window forward (or puts
// it away), the middle button plays or pauses. Shown while it exists.
class TrayItem : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> activate;   // a click of the item itself (not of its menu)
        std::function<void()> playPause;  // the middle button
    };

    // False where the desktop offers no tray (GNOME without its tray extension, a bare X server).
    static bool available();

    // The menu is not owned.
    TrayItem(QMenu* menu, Actions actions, QObject* parent = nullptr);
    ~TrayItem() override;

    // The pause image while the player plays, the play image otherwise.
    void setPlaying(bool playing);
    bool playing() const { return _playing; }
    // The track the tooltip names; empty texts for none.
    void setTrack(const QString& title, const QString& artist);
    const QSystemTrayIcon& icon() const { return _icon; }

    // The themed icon a panel recolours for itself ("media-playback-start-symbolic").
    static QString themedIconName(bool playing);
    // Our own glyph's colour, for panels that draw our pixels: light on a dark desktop, dark on a
    // light one, as the desktop's colours tell.
    static QColor glyphColor(const QPalette& desktop);

private:
    void showIcon();
    void showToolTip();

    QSystemTrayIcon _icon;
    Actions _actions;
    bool _playing = false;
    QString _title;
    QString _artist;
};

}  // namespace quorvi
