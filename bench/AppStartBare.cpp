// A bare Qt window, for app_start_bench: the toolkit's own start on this machine, the floor any
// Qt window stands on. An empty widget, shown and painted once; prints "main" and "first" as
// app_start_child does, on the same clock.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace {

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class EmptyWindow : public QWidget {
public:
    long long firstPaint = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        if (!firstPaint) {
            firstPaint = nowNs();
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const long long entered = nowNs();
    QApplication app(argc, argv);
    EmptyWindow window;
    window.resize(280, 440);
    window.show();
    QTimer::singleShot(std::chrono::seconds(30), &app, &QApplication::quit);
    app.exec();
    std::printf("main %lld\nfirst %lld\n", entered, window.firstPaint);
    return window.firstPaint ? 0 : 1;
}
