// AppController: the tray item and the window icon.
#include <QApplication>

#include "app/AppController.h"
#include "app/ArtworkImages.h"
#include "app/MainWindow.h"
#include "base/Log.h"

namespace quorvi {
namespace {

// The desktop's icon of the installed program, else our own.
QIcon standardIcon() {
    return QIcon::fromTheme(QStringLiteral("com.zandel.quorvi"),
                            QIcon(QStringLiteral(":/icons/com.zandel.quorvi.svg")));
}

}  // namespace

void AppController::addStatusBarItem() {
    log("Tray item: not shown yet");
}

void AppController::updateDockIcon(const std::shared_ptr<const ImageData>& image) {
    QIcon icon = ArtworkImages::windowIcon(image);
    if (icon.isNull()) {
        icon = standardIcon();
    }
    QApplication::setWindowIcon(icon);
    _window.setWindowIcon(icon);
}

}  // namespace quorvi
