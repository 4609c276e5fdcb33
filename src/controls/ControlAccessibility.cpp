/*
 * Translates the drawn controls for Qt's accessibility layer, reading their state live from the
 * widget and sending requests back through the widget's own click or changeTo. Slider numbers
 * cross the boundary multiplied or divided by shownPerValue. A toggle builds on the button's
 * answers, adding its checked state and mapping the toggle action to a press.
 */
#include "controls/ControlAccessibility.h"

#include "controls/Sliders.h"
#include "controls/ToggleButtons.h"

namespace quorvi {

SliderAccessible::SliderAccessible(DrawnSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider) {}

DrawnSlider* SliderAccessible::slider() const {
    // The cast holds because the constructor accepts nothing but a DrawnSlider.
    return static_cast<DrawnSlider*>(widget());
}

QString SliderAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value || t == QAccessible::Description) {
        return slider()->valueText();
    }
    return QAccessibleWidget::text(t);
}

void* SliderAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) {
        // The cast matters: with two base classes the value interface lies at its own address, and
        // the caller gets a bare void pointer that it converts straight back to that interface.
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QVariant SliderAccessible::currentValue() const {
    return slider()->doubleValue() * slider()->shownPerValue();
}

void SliderAccessible::setCurrentValue(const QVariant& value) {
    // Text that is no number leaves this false, so the slider stays where it is rather than
    // jumping to 0.
    bool number = false;
    const double shown = value.toDouble(&number);
    if (number && slider()->isEnabled()) {
        // The inverse of currentValue: with a shownPerValue of 100, a value of 0.25 reads as 25,
        // and a request for 40 arrives here as 0.4.
        slider()->changeTo(shown / slider()->shownPerValue());
    }
}

QVariant SliderAccessible::maximumValue() const {
    return slider()->maxValue() * slider()->shownPerValue();
}

QVariant SliderAccessible::minimumValue() const {
    return slider()->minValue() * slider()->shownPerValue();
}

QVariant SliderAccessible::minimumStepSize() const {
    // A single step is counted in the slider's internal units, so it is brought back to a value
    // before being scaled for display.
    return slider()->singleStep() / DrawnSlider::kUnitsPerValue * slider()->shownPerValue();
}

ButtonAccessible::ButtonAccessible(DrawnButton* button)
    : QAccessibleWidget(button, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
}

DrawnButton* ButtonAccessible::button() const {
    return static_cast<DrawnButton*>(widget());
}

QWidget* ButtonAccessible::shownPopup() const {
    QWidget* popup = button()->popup();
    // A hidden popup counts as none; state, childCount and child all ask here, so they agree on
    // whether it is open.
    return popup && popup->isVisible() ? popup : nullptr;
}

// A named button that shows a title (the time display's "-2:15") reads the title as its
// description.
QString ButtonAccessible::text(QAccessible::Text t) const {
    const bool named = !button()->accessibleName().isEmpty();
    if (t == QAccessible::Name && !named) {
        return button()->text();
    }
    // A description set explicitly wins over the title.
    if (t == QAccessible::Description && named && button()->accessibleDescription().isEmpty()) {
        return button()->text();
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State ButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = button()->isDown();
    if (button()->popup()) {
        // Set only for a button with a popup, so that a plain button is not announced as
        // collapsed.
        state.hasPopup = true;
        state.expanded = shownPopup() != nullptr;
        state.collapsed = !state.expanded;
    }
    return state;
}

int ButtonAccessible::childCount() const {
    return shownPopup() ? 1 : 0;
}

QAccessibleInterface* ButtonAccessible::child(int index) const {
    QWidget* popup = shownPopup();
    return index == 0 && popup ? QAccessible::queryAccessibleInterface(popup) : nullptr;
}

int ButtonAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The null check comes first because child(0) is itself null while the popup is hidden, and a
    // null argument would otherwise match it as index 0.
    return child && child == ButtonAccessible::child(0) ? 0 : -1;
}

QStringList ButtonAccessible::actionNames() const {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void ButtonAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction()) {
        if (button()->isEnabled()) {
            button()->click();
        }
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

ToggleAccessible::ToggleAccessible(ToggleButton* button) : ButtonAccessible(button) {}

QAccessible::State ToggleAccessible::state() const {
    QAccessible::State state = ButtonAccessible::state();
    state.checkable = true;
    state.checked = static_cast<ToggleButton*>(widget())->flag();
    return state;
}

QStringList ToggleAccessible::actionNames() const {
    return QStringList{toggleAction()} + ButtonAccessible::actionNames();
}

void ToggleAccessible::doAction(const QString& actionName) {
    // Toggling goes the way of a press, so the click's action is sent and the flag is not changed
    // behind the controller's back.
    ButtonAccessible::doAction(actionName == toggleAction() ? pressAction() : actionName);
}

LabelAccessible::LabelAccessible(QWidget* field)
    : QAccessibleWidget(field, QAccessible::StaticText) {}

}  // namespace quorvi
