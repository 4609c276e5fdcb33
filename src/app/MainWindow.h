#pragma once

#include <QMainWindow>

namespace quorvi {

// The player's main window. For now an empty, compact dark window that proves the app starts.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace quorvi
