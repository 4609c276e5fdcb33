#include <QApplication>

#include "app/MainWindow.h"
#include "base/Log.h"
#include "settings/Settings.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvi"));
    QApplication::setOrganizationDomain(QStringLiteral("zandel.com"));

    quorvi::log(quorvi::Settings::sharedInstance()->description());

    quorvi::MainWindow window;
    window.show();
    return app.exec();
}
