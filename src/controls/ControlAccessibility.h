#pragma once

#include <QAccessibleWidget>

namespace quorvi {

class DrawnButton;
class DrawnSlider;
class ToggleButton;

// A drawn button: named by its accessible name or else its title, pressed as a click would press
// it, with the window it opens (if any) as its child while that shows.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(DrawnButton* button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    DrawnButton* button() const;
    QWidget* shownPopup() const;
};

// A drawn slider: its value in the slider's own units (seconds, per cent), the value spoken as
// text in its description, and set from a screen reader as a listener's own change.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(DrawnSlider* slider);

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    DrawnSlider* slider() const;
};

// Shuffle and repeat: a button that is on or off, pressed to change it.
class ToggleAccessible : public ButtonAccessible {
public:
    explicit ToggleAccessible(ToggleButton* button);

    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};

// A one-line text (a track's title or artist): read as a label whose name is its text.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(QWidget* field);
};

}  // namespace quorvi
