/*
 * Wires a finished object tree to its controller by name: connectActions turns an object's action
 * property into a slot signature and looks it up on the target, then connectOne picks the signals
 * that suit the sender's type. The tree is read once, so controls added later stay unconnected. A
 * second call on the same tree makes a second set of connections, and one click would then send
 * its action twice.
 */
#include "controls/ActionWiring.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMetaMethod>

#include "base/Log.h"
#include "controls/Sliders.h"

namespace quorvi {
namespace {

// Connects one sender's signal to target->name(sender); false when the object sends nothing.
bool connectOne(QObject* sender, QObject* target, const QMetaMethod& slot) {
    // Target is also the context object of the connections below, so Qt drops them when either end
    // is destroyed and these raw pointers are not used afterwards.
    auto send = [target, slot, sender] { slot.invoke(target, Q_ARG(QObject*, sender)); };
    if (auto* button = qobject_cast<QAbstractButton*>(sender)) {
        QObject::connect(button, &QAbstractButton::clicked, target, send);
    } else if (auto* item = qobject_cast<QAction*>(sender)) {
        QObject::connect(item, &QAction::triggered, target, send);
    } else if (auto* slider = qobject_cast<DrawnSlider*>(sender)) {
        QObject::connect(slider, &DrawnSlider::triggered, target, send);
    } else if (auto* field = qobject_cast<QLineEdit*>(sender)) {
        QObject::connect(field, &QLineEdit::returnPressed, target, send);
        // Clearing the field (its clear button, or deleting the text) sends the action too.
        QObject::connect(field, &QLineEdit::textChanged, target, [send](const QString& text) {
            if (text.isEmpty()) {
                send();
            }
        });
    } else {
        return false;
    }
    return true;
}

}  // namespace

int connectActions(QObject* root, QObject* target) {
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects.prepend(root);
    int connected = 0;
    for (QObject* object : objects) {
        const QString name = object->property(kActionProperty).toString();
        if (name.isEmpty()) {
            continue;
        }
        // The name "play" becomes "play(QObject*)"; the lookup compares whole signatures, so a
        // slot with other parameters is not found.
        const QByteArray signature = QMetaObject::normalizedSignature(
            (name + QStringLiteral("(QObject*)")).toLatin1().constData());
        const int index = target->metaObject()->indexOfMethod(signature.constData());
        if (index < 0) {
            log("No action " + name.toStdString());
            continue;
        }
        if (connectOne(object, target, target->metaObject()->method(index))) {
            // Counts objects: a line edit adds one, though it gets two connections.
            ++connected;
        } else {
            log("No way to send action " + name.toStdString() + " from a " +
                object->metaObject()->className());
        }
    }
    return connected;
}

}  // namespace quorvi
