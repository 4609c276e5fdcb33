/*
 * Keeps a widget filling its container through an event filter that is a child of the widget
 * itself, so the filter goes when the widget does. Both entry points delete the earlier follower
 * first, which leaves a view with at most one.
 */
#include "controls/ViewFitting.h"

#include <QEvent>
#include <QWidget>

namespace quorvi {
namespace {

constexpr const char* kFollowerName = "quorvi-container-follower";

// Lives as a child of the fitted view and resizes it with its container.
class ContainerFollower : public QObject {
public:
    ContainerFollower(QWidget* container, QWidget* view) : QObject(view), _view(view) {
        setObjectName(kFollowerName);
        container->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A container the view has since left no longer matches its parent, so its resizes are
        // ignored.
        if (event->type() == QEvent::Resize && watched == _view->parentWidget()) {
            _view->setGeometry(_view->parentWidget()->rect());
        }
        // False lets the container handle its own resize as usual.
        return false;
    }

private:
    QWidget* _view;
};

void dropFollower(QWidget* view) {
    const auto followers = view->findChildren<QObject*>(kFollowerName, Qt::FindDirectChildrenOnly);
    qDeleteAll(followers);
}

}  // namespace

void fitIntoContainer(QWidget* container, QWidget* view) {
    dropFollower(view);
    if (view->parentWidget() != container) {
        view->setParent(container);
    }
    view->setGeometry(container->rect());
    new ContainerFollower(container, view);
    view->raise();
    view->show();
}

void removeFromContainer(QWidget* view) {
    dropFollower(view);
    view->hide();
}

}  // namespace quorvi
