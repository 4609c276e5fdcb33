#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/rules/TrackLists.h"

namespace quorvi {

class MainWindow;
class MprisService;
class PlaybackState;
class RuntimeSlider;
class SwitchRuntimeButton;
class TrayItem;

// The main window's views of playback, following the playback state from their creation: the play
// button and the menus' play item, the track's title and artist, the time row, the volume slider,
// the shuffle and repeat toggles with their menu items, and the pause mark on the playing track's
// row.
class PlaybackViews : public QObject {
    Q_OBJECT
public:
    // The row the shown list gives a track, or -1 when it holds none.
    using ShownRow = std::function<int(const TrackItem* track)>;

    PlaybackViews(const PlaybackState& state, MainWindow& window, ShownRow shownRow,
                  QObject* parent = nullptr);

    // The stored volume, shuffle and repeat, shown once the window's controls are in place.
    void showStored();

private:
    void showPlaying(bool playing);
    void showRowMark();
    void setRowMark(const TrackItem* track, bool marked);
    void showTrack(const TrackItem& track, double length);
    void showLength(double seconds);
    void showPosition(double seconds, const QString& text);
    void showLoaded(double fraction);
    void showVolume();
    void showShuffle(bool on);
    void showRepeat(bool on);
    // A toggle button of the transport and its Controls menu item, by their tags.
    void showToggle(int buttonTag, int itemTag, bool on);
    // The time row's slider and time button, looked up once: the position comes ten times a
    // second.
    RuntimeSlider* runtimeSlider();
    SwitchRuntimeButton* timeButton();

    const PlaybackState& _state;
    MainWindow& _window;
    ShownRow _shownRow;
    // The track whose row carries the pause mark, or none.
    TrackRef _markedTrack;
    QPointer<RuntimeSlider> _runtimeSlider;
    QPointer<SwitchRuntimeButton> _timeButton;
};

// The tray item's image follows the play state while the item lives.
void followPlayback(TrayItem& item, const PlaybackState& state);
// The desktop's media controls follow the play state, the position, the volume, shuffle and repeat
// while they live; showTrack tells them of each track that starts, and of a length known better.
void followPlayback(MprisService& mpris, const PlaybackState& state,
                    std::function<void()> showTrack);

}  // namespace quorvi
