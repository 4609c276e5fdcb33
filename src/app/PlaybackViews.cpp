/*
 * Carries playback from PlaybackState's signals to the window's controls and menus, the tray item
 * and the desktop's media controls. Data runs one way: nothing here writes to the state. Controls
 * are mostly found by tag at the moment of use, and one that is not found is skipped.
 * PlaybackViews connects when it is made but shows nothing until a signal or showStored comes,
 * while the two followPlayback functions first hand over current values and then connect.
 */
#include "app/PlaybackViews.h"

#include <QAction>
#include <QMenu>
#include <QWindow>
#include <cmath>

#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/PlaybackState.h"
#include "app/platform/MprisService.h"
#include "app/platform/TrayItem.h"
#include "controls/PlayButtonCell.h"
#include "controls/Sliders.h"
#include "controls/SwitchRuntimeButton.h"
#include "controls/TableCellView.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"
#include "controls/ToggleButtons.h"
#include "controls/TransportButtons.h"

namespace quorvi {

PlaybackViews::PlaybackViews(const PlaybackState& state, MainWindow& window, ShownRow shownRow,
                             QObject* parent)
    : QObject(parent), _state(state), _window(window), _shownRow(std::move(shownRow)) {
    connect(&state, &PlaybackState::playingChanged, this, [this](bool playing) {
        showPlaying(playing);
        showRowMark();
    });
    connect(&state, &PlaybackState::loadingChanged, this, [this] { showRowMark(); });
    // Both signals have the same signature, so one loop connects them. The handler dereferences
    // the track, so neither may be emitted with an empty one.
    for (auto shown : {&PlaybackState::trackStarted, &PlaybackState::trackReady}) {
        connect(&state, shown, this, [this](const TrackRef& track, double length) {
            showTrack(*track, length);
            showRowMark();
        });
    }
    connect(&state, &PlaybackState::lengthChanged, this, &PlaybackViews::showLength);
    connect(&state, &PlaybackState::positionChanged, this, &PlaybackViews::showPosition);
    connect(&state, &PlaybackState::loadedChanged, this, &PlaybackViews::showLoaded);
    // Qt lets a slot take fewer arguments than its signal: showVolume reads the level from the
    // state, which has stored it before emitting.
    connect(&state, &PlaybackState::volumeChanged, this, &PlaybackViews::showVolume);
    connect(&state, &PlaybackState::shuffleChanged, this, &PlaybackViews::showShuffle);
    connect(&state, &PlaybackState::repeatChanged, this, &PlaybackViews::showRepeat);
}

// Needed because the state got these values in its constructor, which emits nothing. The volume
// slider is used without a null test, so the window's outlets must be filled first.
void PlaybackViews::showStored() {
    showVolume();
    showShuffle(_state.shuffle());
    showRepeat(_state.repeat());
}

void PlaybackViews::showPlaying(bool playing) {
    const MainWindowOutlets& o = _window.outlets();
    if (auto* button = taggedView<PlayButton>(o.Controls2, Tag::Transport::play)) {
        button->setPauseState(playing);
    }
    // The menu text names what a press will do, so it is the opposite of the present state:
    // playing gives "Pause".
    const QString title = playing ? tr("Pause") : tr("Play");
    const MainMenus& m = _window.menus();
    for (QMenu* menu : {m.controlsMenu, m.statusMenu, m.dockMenu}) {
        if (QAction* item = taggedItem(menu, Tag::PlayerMenu::playPause)) {
            item->setText(title);
        }
    }
}

// The pause mark sits on the row of the track that plays, and on no other: it leaves the row of
// the track before as soon as the listener chooses another.
void PlaybackViews::showRowMark() {
    const TrackRef& track = _state.track();
    const bool marked = track && _state.isHeard(*track);
    // Covers a track replaced without its mark having been cleared. In the usual course A is
    // marked, B is chosen, and the loading signal clears A's row below while A is still the
    // state's track; once B is stored and plays, its row is marked. The old row is cleared before
    // the new one is set.
    if (_markedTrack && (!track || !sameTrack(_markedTrack, *track))) {
        setRowMark(_markedTrack.get(), false);
    }
    if (track) {
        setRowMark(track.get(), marked);
    }
    // Holding the reference keeps the track at hand for clearing its row later, even when the
    // state has moved on to another. A paused or loading track leaves this empty.
    _markedTrack = marked ? track : nullptr;
}

void PlaybackViews::setRowMark(const TrackItem* track, bool marked) {
    // The row is asked for at each call and not remembered, since the shown list can change
    // between two marks. A track outside the shown list gives a negative row and has nothing to
    // mark.
    const int row = _shownRow(track);
    if (row < 0) {
        return;
    }
    _window.outlets().tableview->rowDidChange(row);
    // Only a row on screen has a cell; the others take the mark when they are made.
    if (TableCellView* cell = _window.outlets().tableview->cellViewAtRow(row)) {
        if (auto* play = taggedView<PlayButtonCell>(cell, Tag::Cell::play)) {
            play->setPauseState(marked);
        }
    }
}

void PlaybackViews::showTrack(const TrackItem& track, double length) {
    const MainWindowOutlets& o = _window.outlets();
    if (auto* field = taggedView<TextField>(o.Controls1, Tag::TrackInfo::title)) {
        // A missing title or artist is written as empty text, so that the previous track's words
        // do not stay beside the new one.
        field->setStringValue(QString::fromStdString(title(track).value_or("")));
    }
    if (auto* field = taggedView<TextField>(o.Controls1, Tag::TrackInfo::artist)) {
        field->setStringValue(QString::fromStdString(artist(track).value_or("")));
    }
    showLength(length);
}

void PlaybackViews::showLength(double seconds) {
    // While the stream tells no length, VK's listed one stands in; with neither the slider is
    // empty.
    if (!std::isfinite(seconds) && _state.track()) {
        // The state stores a track before it announces it, so this is already the new track's
        // length. With no length from the stream and 185 listed, the slider's maximum is 185; with
        // 0 or nothing listed it becomes NaN here and 0 below. The state itself keeps the length
        // it was given.
        const std::optional<std::int64_t> listed = durationSeconds(*_state.track());
        seconds = listed && *listed > 0 ? static_cast<double>(*listed) : std::nan("");
    }
    if (auto* slider = runtimeSlider()) {
        slider->setMaxValue(std::isfinite(seconds) ? seconds : 0);
    }
}

void PlaybackViews::showPosition(double seconds, const QString& text) {
    // Ten reports a second: a window nobody sees is not repainted for them (closed, minimised, or
    // unmapped by the window system, which leaves Qt's visibility as it was). The next report after
    // it comes back shows the time again.
    const QWindow* handle = _window.windowHandle();
    // windowHandle is null until the widget has a native window, so it is tested before isExposed
    // is called on it. A report dropped here is not kept for later.
    if (!_window.isVisible() || _window.isMinimized() || !handle || !handle->isExposed()) {
        return;
    }
    if (auto* slider = runtimeSlider()) {
        slider->setProgress(seconds);
    }
    if (auto* time = timeButton()) {
        time->setTitle(text);
    }
}

void PlaybackViews::showLoaded(double fraction) {
    if (auto* slider = runtimeSlider()) {
        slider->setBuffering(fraction);
    }
}

void PlaybackViews::showVolume() {
    _window.outlets().volume->setProgress(_state.volume().level());
}

void PlaybackViews::showShuffle(bool on) {
    showToggle(Tag::Transport::shuffle, Tag::ControlsMenu::shuffle, on);
}

void PlaybackViews::showRepeat(bool on) {
    showToggle(Tag::Transport::repeat, Tag::ControlsMenu::repeat, on);
}

// Button and menu item are set together so that they agree, whichever of them the change came
// from. In Qt, setChecked emits toggled but not triggered, so a handler connected to triggered
// does not run for it.
void PlaybackViews::showToggle(int buttonTag, int itemTag, bool on) {
    const MainWindowOutlets& o = _window.outlets();
    if (auto* button = taggedView<ToggleButton>(o.Controls2, buttonTag)) {
        button->setFlag(on);
    }
    if (QAction* item = taggedItem(o.controlsMenu, itemTag)) {
        item->setChecked(on);
    }
}

RuntimeSlider* PlaybackViews::runtimeSlider() {
    // A QPointer turns null when its widget is destroyed, so the next call looks the slider up
    // again. A lookup that finds nothing is repeated in the same way, and callers must expect
    // null.
    if (!_runtimeSlider) {
        _runtimeSlider = taggedView<RuntimeSlider>(_window.outlets().BottomControls1,
                                                   Tag::TimeRow::runtimeSlider);
    }
    return _runtimeSlider;
}

SwitchRuntimeButton* PlaybackViews::timeButton() {
    if (!_timeButton) {
        _timeButton = taggedView<SwitchRuntimeButton>(_window.outlets().BottomControls1,
                                                      Tag::TimeRow::timeButton);
    }
    return _timeButton;
}

void followPlayback(TrayItem& item, const PlaybackState& state) {
    // The lambda holds the item by reference. Both connections name the item as their context
    // object, so Qt drops them when it is destroyed.
    auto showTrack = [&item](const TrackRef& track) {
        item.setTrack(QString::fromStdString(track ? title(*track).value_or("") : ""),
                      QString::fromStdString(track ? artist(*track).value_or("") : ""));
    };
    item.setPlaying(state.playing());
    // The state may have no track yet; title and artist are then set empty.
    showTrack(state.track());
    QObject::connect(&state, &PlaybackState::playingChanged, &item, &TrayItem::setPlaying);
    QObject::connect(&state, &PlaybackState::trackStarted, &item,
                     [showTrack](const TrackRef& track, double) { showTrack(track); });
    QObject::connect(&state, &PlaybackState::trackReady, &item,
                     [showTrack](const TrackRef& track, double) { showTrack(track); });
}

void followPlayback(MprisService& mpris, const PlaybackState& state,
                    std::function<void()> showTrack) {
    // The track and the position are not handed over here: showTrack first runs at the next track
    // or length signal.
    mpris.setPlaying(state.playing());
    mpris.setVolume(state.volume().level());
    mpris.setShuffle(state.shuffle());
    mpris.setRepeat(state.repeat());
    QObject::connect(&state, &PlaybackState::playingChanged, &mpris, &MprisService::setPlaying);
    QObject::connect(&state, &PlaybackState::volumeChanged, &mpris,
                     [&mpris](VolumeLevel volume) { mpris.setVolume(volume.level()); });
    QObject::connect(&state, &PlaybackState::shuffleChanged, &mpris, &MprisService::setShuffle);
    QObject::connect(&state, &PlaybackState::repeatChanged, &mpris, &MprisService::setRepeat);
    QObject::connect(&state, &PlaybackState::positionChanged, &mpris,
                     [&mpris](double seconds) { mpris.setPosition(seconds); });
    // A jump sends no positionChanged, so the position is set here too, and before seeked, so that
    // it is already the new one when the jump is announced. MPRIS clients count the time on by
    // themselves and need to be told of a break, such as from 30 to 90 seconds.
    QObject::connect(&state, &PlaybackState::jumped, &mpris, [&mpris](double seconds) {
        mpris.setPosition(seconds);
        mpris.seeked(seconds);
    });
    // A start puts the state's position back to 0 without a positionChanged, hence the explicit 0.
    QObject::connect(&state, &PlaybackState::trackStarted, &mpris, [&mpris, showTrack] {
        showTrack();
        mpris.setPosition(0);
    });
    // No position is set here, because readyTrack sends positionChanged right after trackReady: a
    // track made ready at 73 seconds is shown first and then placed at 73.
    QObject::connect(&state, &PlaybackState::trackReady, &mpris, showTrack);
    QObject::connect(&state, &PlaybackState::lengthChanged, &mpris, showTrack);
}

}  // namespace quorvi
