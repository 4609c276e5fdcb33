// AppController: the volume (steps, mute, slider, popover), seeking and the time display.
#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/PlaybackState.h"
#include "base/Log.h"
#include "controls/Sliders.h"
#include "controls/VolumePopover.h"
#include "player/VolumeLevel.h"
#include "settings/Settings.h"
#include "settings/SettingsSaver.h"

namespace quorvi {

void AppController::settingsChanged() {
    _services.settingsSaver->changed();
}

void AppController::setVolume(VolumeLevel volume) {
    const auto level = static_cast<float>(volume.level());
    settings()->setVolume(level);
    _PC->player().setVolume(level);
    _playback->setVolume(volume);
    // A drag, a spin of the wheel or a burst from a media panel: saved once, after the last.
    settingsChanged();
}

void AppController::decreaseVolume(QObject*) {
    log("Decrease volume");
    setVolume(VolumeLevel(settings()->volume()).stepped(-1));
}

void AppController::increaseVolume(QObject*) {
    log("IncreaseVolume");
    setVolume(VolumeLevel(settings()->volume()).stepped(1));
}

// Not a toggle: the volume comes back through the slider or a step up.
void AppController::mute(QObject*) {
    log("Mute");
    setVolume(VolumeLevel(VolumeLevel::kSilent));
}

void AppController::volume(QObject* sender) {
    log("Volume");
    if (auto* slider = qobject_cast<Volume*>(sender)) {
        setVolume(VolumeLevel(slider->doubleValue()));
    }
}

void AppController::showVolume(QObject* sender) {
    log("ShowVolume");
    if (auto* anchor = qobject_cast<QWidget*>(sender)) {
        outlets().popoverVolume->showRelativeTo(anchor);
    }
}

void AppController::runtime(QObject* sender) {
    log("Runtime");
    auto* slider = qobject_cast<RuntimeSlider*>(sender);
    if (!slider) {
        return;
    }
    const double seconds = slider->doubleValue();
    slider->setProgress(seconds);
    // While dragging only the slider moves; the player jumps on release.
    if (slider->changeEnded()) {
        _PC->setRuntime(seconds);
        jumpedTo(seconds);
    }
}

// The next time report shows the other form.
void AppController::switchRuntime(QObject*) {
    log("Switch Runtime");
    settings()->setRunTime(!settings()->runTime());
    settingsChanged();
}

}  // namespace quorvi
