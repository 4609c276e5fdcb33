// AppController: the volume (steps, mute, slider, popover), seeking and the time display.
#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/rules/VolumeSteps.h"
#include "base/Log.h"
#include "controls/Sliders.h"
#include "controls/VolumePopover.h"
#include "settings/Settings.h"

namespace quorvi {

void AppController::applyVolume(float volume) {
    outlets().volume->setProgress(volume);
    _PC->player().setVolume(volume);
    _services.settings->saveSettings();
    if (_mpris) {
        _mpris->setVolume(volume);
    }
}

void AppController::decreaseVolume(QObject*) {
    log("Decrease volume");
    const float volume = steppedVolume(settings()->volume(), -kVolumeStep);
    settings()->setVolume(volume);
    applyVolume(volume);
}

void AppController::increaseVolume(QObject*) {
    log("IncreaseVolume");
    const float volume = steppedVolume(settings()->volume(), kVolumeStep);
    settings()->setVolume(volume);
    applyVolume(volume);
}

// Not a toggle: the volume comes back through the slider or a step up.
void AppController::mute(QObject*) {
    log("Mute");
    settings()->setVolume(kMinVolume);
    applyVolume(kMinVolume);
}

void AppController::volume(QObject* sender) {
    log("Volume");
    auto* slider = qobject_cast<Volume*>(sender);
    if (!slider) {
        return;
    }
    const auto volume = static_cast<float>(slider->doubleValue());
    slider->setProgress(volume);
    settings()->setVolume(volume);
    _PC->player().setVolume(volume);
    // A drag is saved once, when the button is released.
    if (slider->triggeredByMouseUp()) {
        _services.settings->saveSettings();
    }
    if (_mpris) {
        _mpris->setVolume(volume);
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
    if (slider->triggeredByMouseUp()) {
        _PC->setRuntime(seconds);
        jumpedTo(seconds);
    }
}

// The next time report shows the other form.
void AppController::switchRuntime(QObject*) {
    log("Switch Runtime");
    settings()->setRunTime(!settings()->runTime());
    _services.settings->saveSettings();
}

}  // namespace quorvi
