#include "app/MainWindow.h"

namespace quorvi {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quorvi"));
    setMinimumSize(223, 343);
    resize(250, 400);
}

}  // namespace quorvi
