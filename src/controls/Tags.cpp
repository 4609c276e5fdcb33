#include "controls/Tags.h"

#include <QAction>
#include <QMenu>
#include <QVariant>
#include <QWidget>

namespace quorvi {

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
    if (tagOf(root) == tag) {
        return root;
    }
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
    for (QAction* item : menu->actions()) {
        if (tagOf(item) == tag) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace quorvi
