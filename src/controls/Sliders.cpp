#include "controls/Sliders.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "controls/DrawnButton.h"
#include "controls/Palette.h"
#include "player/PlaybackRules.h"

namespace quorvi {
namespace {

// A fraction a painter can use: NaN and infinities become 0, the rest is held to 0..1.
double sanitizedFraction(double fraction) {
    if (!std::isfinite(fraction)) {
        return 0;
    }
    return std::clamp(fraction, 0.0, 1.0);
}

int toUnits(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double units = std::round(value * DrawnSlider::kUnitsPerValue);
    return static_cast<int>(std::clamp(units, double(INT_MIN), double(INT_MAX)));
}

// One track line from the bar's start to an end point, at the fixed height.
void strokeTrack(QPainter& painter, const QRectF& bar, double end, const QColor& color) {
    draw::strokeLine(painter, {bar.x() + 1, palette::kSliderLineY}, {end, palette::kSliderLineY},
                     draw::pen(color, palette::kSliderLineWidth, Qt::RoundCap));
}

void fillKnob(QPainter& painter, const QRectF& knob, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(knob.adjusted(2, 2, -2, -2));
    painter.restore();
}

}  // namespace

DrawnSlider::DrawnSlider(const QString& accessibleName, QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Horizontal);
    // Taken by Tab only: a click leaves the focus where it was, so the search field keeps it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleName);
    setSingleStep(toUnits(0.1));
    setPageStep(toUnits(1));
}

void DrawnSlider::setDoubleValue(double value) {
    setValue(toUnits(value));
}

void DrawnSlider::setMinValue(double value) {
    setMinimum(toUnits(value));
}

void DrawnSlider::setMaxValue(double value) {
    setMaximum(toUnits(value));
}

QSize DrawnSlider::sizeHint() const {
    return {100, palette::kSliderHeight};
}

QSize DrawnSlider::minimumSizeHint() const {
    return {palette::kSliderKnobSize * 2, palette::kSliderHeight};
}

QRectF DrawnSlider::barRectFor(QSizeF size) {
    // The track runs from x + 1 to the bar's width; with x = 0 and one pixel spare its rounded
    // ends stay inside the control.
    return {0, 0, size.width() - 1, size.height()};
}

QRectF DrawnSlider::knobRectFor(QSizeF size, double fraction) {
    const double k = palette::kSliderKnobSize;
    const double travel = std::max(0.0, size.width() - k);
    return {sanitizedFraction(fraction) * travel, (size.height() - k) / 2, k, k};
}

QRectF DrawnSlider::knobRect() const {
    const int span = maximum() - minimum();
    const double fraction = span > 0 ? double(value() - minimum()) / span : 0.0;
    return knobRectFor(size(), fraction);
}

int DrawnSlider::unitsAt(double x) const {
    const double k = palette::kSliderKnobSize;
    const double travel = std::max(1.0, width() - k);
    const double fraction = std::clamp((x - k / 2) / travel, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(fraction * (double(maximum()) - minimum())));
}

void DrawnSlider::changeTo(double value) {
    setDoubleValue(value);
    trigger(true);
}

QString DrawnSlider::valueText() const {
    return QString::number(doubleValue());
}

void DrawnSlider::trigger(bool ended) {
    _changeEnded = ended;
    emit triggered();
}

void DrawnSlider::focusInEvent(QFocusEvent* event) {
    if (_activationFocus.refuses(*event)) {
        clearFocus();
        return;
    }
    QAbstractSlider::focusInEvent(event);
}

void DrawnSlider::focusOutEvent(QFocusEvent* event) {
    _activationFocus.lost(*event);
    QAbstractSlider::focusOutEvent(event);
}

bool DrawnSlider::event(QEvent* event) {
    const bool handled = QAbstractSlider::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        draw::focusMark(*this);
    }
    return handled;
}

void DrawnSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setSliderDown(true);
    setSliderPosition(unitsAt(event->position().x()));
    event->accept();
    trigger(false);
}

void DrawnSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(unitsAt(event->position().x()));
    event->accept();
    trigger(false);
}

void DrawnSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setSliderPosition(unitsAt(event->position().x()));
    setSliderDown(false);
    event->accept();
    trigger(true);
}

void DrawnSlider::keyPressEvent(QKeyEvent* event) {
    const int before = value();
    QAbstractSlider::keyPressEvent(event);
    if (value() != before) {
        trigger(true);
    }
}

void DrawnSlider::wheelEvent(QWheelEvent* event) {
    const int before = value();
    QAbstractSlider::wheelEvent(event);
    if (value() != before) {
        trigger(true);
    }
}

void VolumeCell::setProgress(double progress) {
    _progress = sanitizedFraction(progress);
}

void VolumeCell::drawBarInside(QPainter& painter, const QRectF& bar) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = bar.width();
    strokeTrack(painter, bar, w, palette::kTrackGrey);
    strokeTrack(painter, bar, 2 + (w - 2) * _progress, palette::kFillGrey);
}

void VolumeCell::drawKnob(QPainter& painter, const QRectF& knob) const {
    fillKnob(painter, knob, palette::kFillGrey);
}

Volume::Volume(QWidget* parent) : DrawnSlider(tr("Volume"), parent) {
    setMinValue(0);
    setMaxValue(2);
    // The arrows move 5 % of the range, the Page keys 20 %.
    setSingleStep(toUnits(0.1));
    setPageStep(toUnits(0.4));
}

void Volume::setProgress(double volume) {
    setDoubleValue(volume);
    _cell.setProgress(volume * 0.5);
    update();
}

QString Volume::valueText() const {
    return tr("%1 %").arg(std::lround(doubleValue() * shownPerValue()));
}

void Volume::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _cell.drawBarInside(painter, barRectFor(size()));
    _cell.drawKnob(painter, knobRect());
}

void RuntimeSliderCell::setBuffering(double buffering) {
    _buffering = sanitizedFraction(buffering);
}

void RuntimeSliderCell::setProgress(double progress) {
    _progress = sanitizedFraction(progress);
}

void RuntimeSliderCell::drawBarInside(QPainter& painter, const QRectF& bar) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = bar.width();
    strokeTrack(painter, bar, w, palette::kTrackGrey);
    strokeTrack(painter, bar, 2 + (w - 2) * _buffering, palette::kFillGrey);
    // Played last, so it lies over the buffered part.
    strokeTrack(painter, bar, 2 + (w - 2) * _progress, palette::kAccentBlue);
}

void RuntimeSliderCell::drawKnob(QPainter& painter, const QRectF& knob) const {
    if (_showKnob) {
        fillKnob(painter, knob, palette::kAccentBlue);
    }
}

RuntimeSlider::RuntimeSlider(QWidget* parent) : DrawnSlider(tr("Elapsed time"), parent) {
    setMinValue(0);
    setMaxValue(0);
    // The arrows jump 5 s, the Page keys 30 s.
    setSingleStep(toUnits(5));
    setPageStep(toUnits(30));
}

void RuntimeSlider::setProgress(double seconds) {
    // The length may not be known yet (or be 0): then nothing is played as far as the fill goes.
    const double max = maxValue();
    _cell.setProgress(max > 0 ? 1 - (max - seconds) / max : 0.0);
    // Ten reports a second move the fill of a track of a few minutes by a fraction of a pixel:
    // the slider is repainted once the fill's end has moved by a device pixel. Its value (what a
    // screen reader tells, each change an event to it) follows then and at each whole second.
    const double w = barRectFor(size()).width();
    const auto step = std::lround((2 + (w - 2) * _cell.progress()) * devicePixelRatioF());
    if (step != _drawnStep || std::floor(seconds) != std::floor(doubleValue())) {
        setDoubleValue(seconds);
    }
    if (step != _drawnStep) {
        _drawnStep = step;
        update();
    }
}

void RuntimeSlider::sliderChange(SliderChange change) {
    // A new value alone repaints nothing: setProgress does once the fill moves. Under a drag the
    // knob follows the pointer.
    if (change == SliderValueChange && !isSliderDown()) {
        return;
    }
    DrawnSlider::sliderChange(change);
}

QString RuntimeSlider::valueText() const {
    return tr("%1 of %2")
        .arg(QString::fromStdString(convertTime(doubleValue())),
             QString::fromStdString(convertTime(maxValue() > 0 ? maxValue() : std::nan(""))));
}

void RuntimeSlider::setBuffering(double fraction) {
    _cell.setBuffering(fraction);
    update();
}

void RuntimeSlider::mouseEntered() {
    _cell.setShowKnob(true);
    update();
}

void RuntimeSlider::mouseExited() {
    _cell.setShowKnob(false);
    update();
}

void RuntimeSlider::enterEvent(QEnterEvent*) {
    mouseEntered();
}

void RuntimeSlider::leaveEvent(QEvent*) {
    mouseExited();
}

void RuntimeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _cell.drawBarInside(painter, barRectFor(size()));
    _cell.drawKnob(painter, knobRect());
}

}  // namespace quorvi
