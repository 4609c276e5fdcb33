/*
 * Registers a factory with Qt's accessibility layer that wraps certain drawn controls in
 * accessible interfaces of their own. The factory compares the class name it is given with each
 * control's meta-object name and creates the matching interface. Since base class names are asked
 * for too, a subclass with no case of its own is served through its base.
 */
#include "controls/Accessibility.h"

#include <QAccessible>

#include "controls/ControlAccessibility.h"
#include "controls/Sliders.h"
#include "controls/TableAccessibility.h"
#include "controls/TableView.h"
#include "controls/TextField.h"
#include "controls/ToggleButtons.h"

namespace quorvi {
namespace {

// Asked with each class name of an object's line of descent, most derived first; the toolkit's
// own interfaces answer for whatever this one leaves.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String(TableView::staticMetaObject.className())) {
        // The name comes from the object's own line of descent, so a match means that this cast is
        // to a class the object has.
        return new TableAccessible(static_cast<TableView*>(object));
    }
    if (className == QLatin1String(DrawnSlider::staticMetaObject.className())) {
        return new SliderAccessible(static_cast<DrawnSlider*>(object));
    }
    if (className == QLatin1String(ToggleButton::staticMetaObject.className())) {
        return new ToggleAccessible(static_cast<ToggleButton*>(object));
    }
    if (className == QLatin1String(DrawnButton::staticMetaObject.className())) {
        return new ButtonAccessible(static_cast<DrawnButton*>(object));
    }
    if (className == QLatin1String(TextField::staticMetaObject.className())) {
        return new LabelAccessible(static_cast<TextField*>(object));
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    // The static's initialiser runs once, even with several threads, so repeated calls do not
    // install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}

}  // namespace quorvi
