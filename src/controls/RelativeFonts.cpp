#include "controls/RelativeFonts.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace quorvi {
namespace {

// The size a widget's interface file gave it, kept so that each change starts from the design.
constexpr const char* kDesignedSize = "quorvi-designed-point-size";
constexpr const char* kFollowerName = "quorvi-font-follower";

void applyRelativeSizes(QWidget* view) {
    QList<QWidget*> widgets = view->findChildren<QWidget*>();
    widgets.prepend(view);
    // Read every design first: a child inherits its parent's size once the parent has changed.
    for (QWidget* widget : widgets) {
        if (!widget->property(kDesignedSize).isValid() && widget->testAttribute(Qt::WA_SetFont) &&
            (widget->font().resolveMask() & QFont::SizeResolved) &&
            widget->font().pointSizeF() > 0) {
            widget->setProperty(kDesignedSize, widget->font().pointSizeF());
        }
    }
    const double desktop = QApplication::font().pointSizeF();
    for (QWidget* widget : widgets) {
        const QVariant designed = widget->property(kDesignedSize);
        if (!designed.isValid()) {
            continue;
        }
        QFont font = widget->font();
        font.setPointSizeF(relativePointSize(designed.toDouble(), desktop));
        if (font != widget->font()) {
            widget->setFont(font);
        }
    }
}

// Lives as a child of the view and applies the sizes again when the application font changes.
class FontFollower : public QObject {
public:
    FontFollower(QWidget* view, std::function<void()> refit)
        : QObject(view), _view(view), _refit(std::move(refit)) {
        setObjectName(kFollowerName);
        view->installEventFilter(this);
    }

    void apply() {
        // Our own font changes come back here as the view's font change events.
        if (_applying) {
            return;
        }
        _applying = true;
        applyRelativeSizes(_view);
        if (_refit) {
            _refit();
        }
        _applying = false;
    }

    // Qt tells only windows of a new application font; a view inside one hears of it as a change
    // of its own inherited font.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _view && (event->type() == QEvent::ApplicationFontChange ||
                                 event->type() == QEvent::FontChange)) {
            apply();
        }
        return false;
    }

private:
    QWidget* _view;
    std::function<void()> _refit;
    bool _applying = false;
};

}  // namespace

double relativePointSize(double designed, double desktop) {
    if (!(designed > 0) || !(desktop > 0)) {
        return designed;
    }
    return designed * desktop / kReferencePointSize;
}

int lengthToHold(int designed, int needed) {
    return std::max(designed, needed);
}

void followApplicationFont(QWidget* view, std::function<void()> refit) {
    qDeleteAll(view->findChildren<QObject*>(kFollowerName, Qt::FindDirectChildrenOnly));
    auto* follower = new FontFollower(view, std::move(refit));
    follower->apply();
}

}  // namespace quorvi
