#pragma once

#include <QAbstractSlider>

#include "controls/DrawnButton.h"

class QPainter;

namespace quorvi {

// A horizontal slider whose track and knob are drawn by a cell. Its value is a double (volume 0 to
// 2, elapsed seconds), kept by Qt as whole thousandths. The drawn fill changes only through the
// control's setProgress; dragging moves the value and the knob, and the slider's own action
// (triggered) is what the controller answers with setProgress.
class DrawnSlider : public QAbstractSlider {
    Q_OBJECT
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
public:
    static constexpr double kUnitsPerValue = 1000.0;

    double doubleValue() const { return value() / kUnitsPerValue; }
    void setDoubleValue(double value);
    double minValue() const { return minimum() / kUnitsPerValue; }
    void setMinValue(double value);
    double maxValue() const { return maximum() / kUnitsPerValue; }
    void setMaxValue(double value);

    // Whether the last triggered() ended a change (a click or drag let go, a key, a wheel step)
    // rather than being a step of a drag still under way.
    bool changeEnded() const { return _changeEnded; }
    // Sets the value as the listener would, a change that ends at once: triggered() is sent. What
    // a screen reader's value change does.
    void changeTo(double value);

    // What a screen reader is told: the value in the units a listener knows (a volume of 1 is
    // 100 per cent), and as words.
    virtual double shownPerValue() const { return 1; }
    virtual QString valueText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the cells draw: the bar spans the control; the knob travels inside it.
    static QRectF barRectFor(QSizeF size);
    static QRectF knobRectFor(QSizeF size, double fraction);
    QRectF knobRect() const;

signals:
    // The slider's own action: the listener changed its value.
    void triggered();

protected:
    DrawnSlider(const QString& accessibleName, QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The look the subclass paints, then the focus mark over it.
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int unitsAt(double x) const;
    void trigger(bool ended);

    bool _changeEnded = false;
    ActivationFocus _activationFocus;
};

// Draws the volume slider: a grey track, a darker fill for the volume and a dark round knob.
class VolumeCell {
public:
    // Fill fraction, 0 to 1.
    double progress() const { return _progress; }
    void setProgress(double progress);

    void drawBarInside(QPainter& painter, const QRectF& bar) const;
    void drawKnob(QPainter& painter, const QRectF& knob) const;

private:
    double _progress = 0;
};

// The volume slider, 0 to 2.
class Volume : public DrawnSlider {
    Q_OBJECT
public:
    explicit Volume(QWidget* parent = nullptr);

    // Sets the value and fills half of it (the scale runs to 2).
    void setProgress(double volume);

    double shownPerValue() const override { return 100; }
    QString valueText() const override;

    const VolumeCell& cell() const { return _cell; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VolumeCell _cell;
};

// Draws the time slider: a grey track, the buffered part in a darker grey and the played part in
// accent blue over it; the blue knob only while the pointer is over the slider.
class RuntimeSliderCell {
public:
    double buffering() const { return _buffering; }
    void setBuffering(double buffering);
    double progress() const { return _progress; }
    void setProgress(double progress);
    bool isShowKnob() const { return _showKnob; }
    void setShowKnob(bool show) { _showKnob = show; }

    void drawBarInside(QPainter& painter, const QRectF& bar) const;
    void drawKnob(QPainter& painter, const QRectF& knob) const;

private:
    double _buffering = 0;
    double _progress = 0;
    bool _showKnob = false;
};

// The time slider: its maximum is the track's length in seconds, its value the elapsed seconds.
class RuntimeSlider : public DrawnSlider {
    Q_OBJECT
public:
    explicit RuntimeSlider(QWidget* parent = nullptr);

    // Sets the value and the played fraction; with no known length the fill stays empty.
    void setProgress(double seconds);
    // The buffered fraction, 0 to 1.
    void setBuffering(double fraction);

    // "1:05 of 3:20".
    QString valueText() const override;

    // Hover tracking: the knob shows while the pointer is over the slider.
    void mouseEntered();
    void mouseExited();

    const RuntimeSliderCell& cell() const { return _cell; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    RuntimeSliderCell _cell;
    // Where the fill's end was last asked to be drawn, in device pixels.
    long _drawnStep = -1;
};

}  // namespace quorvi
