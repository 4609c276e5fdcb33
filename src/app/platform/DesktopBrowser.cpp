#include "app/platform/DesktopBrowser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include "base/Log.h"

namespace quorvi {

void DesktopBrowser::openURL(const std::string& address) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid()) {
        log("Browser: not a valid address");
        return;
    }
    auto open = [url] {
        if (!QDesktopServices::openUrl(url)) {
            // The host only: sign-in addresses carry a one-time state.
            log("Browser: the desktop could not open a page of " + url.host().toStdString());
        }
    };
    // The desktop's services belong to the main thread.
    if (QThread::currentThread() == qApp->thread()) {
        open();
    } else {
        QMetaObject::invokeMethod(qApp, open, Qt::QueuedConnection);
    }
}

}  // namespace quorvi
