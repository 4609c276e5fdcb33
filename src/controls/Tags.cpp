/*
 * Keeps an integer in a QObject property and finds widgets and menu items by it. viewWithTag and
 * itemWithTag search in silence and answer null for a miss. taggedItem logs the miss as well, and
 * logMissingView words the same report for widgets.
 */
#include "controls/Tags.h"

#include <QAction>
#include <QMenu>
#include <QVariant>
#include <QWidget>

namespace quorvi {
namespace {

std::string nameOf(const QObject* object) {
    if (!object) {
        return "(none)";
    }
    const QString name = object->objectName();
    return name.isEmpty() ? std::string(object->metaObject()->className()) : name.toStdString();
}

}  // namespace

int tagOf(const QObject* object) {
    if (!object) {
        return 0;
    }
    const QVariant tag = object->property(kTagProperty);
    return tag.isValid() ? tag.toInt() : 0;
}

void setTag(QObject* object, int tag) {
    object->setProperty(kTagProperty, tag);
}

QWidget* viewWithTag(QWidget* root, int tag) {
    if (!root) {
        return nullptr;
    }
    // An untagged widget reads as 0, so a search for 0 stops at the first one without a tag.
    if (tagOf(root) == tag) {
        return root;
    }
    // A match deep inside the first child wins over the second child itself.
    for (QObject* child : root->children()) {
        if (child->isWidgetType()) {
            if (QWidget* found = viewWithTag(static_cast<QWidget*>(child), tag)) {
                return found;
            }
        }
    }
    return nullptr;
}

QAction* itemWithTag(const QMenu* menu, int tag) {
    if (!menu) {
        return nullptr;
    }
    // Items inside a submenu are not searched, only the menu's own.
    for (QAction* item : menu->actions()) {
        if (tagOf(item) == tag) {
            return item;
        }
    }
    return nullptr;
}

namespace detail {

void logMissingView(const QWidget* root, int tag, const char* kind) {
    log("No " + std::string(kind) + " tagged " + std::to_string(tag) + " in " + nameOf(root));
}

}  // namespace detail

QAction* taggedItem(const QMenu* menu, int tag) {
    QAction* item = itemWithTag(menu, tag);
    if (!item) {
        log("No item tagged " + std::to_string(tag) + " in " + nameOf(menu));
    }
    return item;
}

}  // namespace quorvi
