// One start of the app for app_start_bench: the demo's own start (launch(), as quorvi-demo runs
// it, with the same libraries loaded), watched from inside the process. It notes when the first
// frame, the first frame with the sign-in gate decided and the first rows are painted, waits for
// events to settle, and prints its figures as "name value" lines.
//
//   app_start_child <"in" or "out": a token is stored> [the token, to hold in memory]
//
// The parent's clock reading just before the spawn and ours at main() are both the system-wide
// monotonic clock. A widget counts as painted when its paint event has returned (the pixels are in
// the window's backing store; the flush to the screen follows in the same pass).
#include <sys/resource.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/AppController.h"
#include "app/Launch.h"
#include "app/MainWindow.h"
#include "controls/TableCellView.h"
#include "controls/TableView.h"
#include "settings/Settings.h"

namespace {

using namespace quorvi;

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// This process's user and system time so far, loader included.
long long cpuNs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) { return t.tv_sec * 1'000'000'000LL + t.tv_usec * 1000LL; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

bool within(const QObject* object, const QObject* ancestor) {
    for (; object; object = object->parent()) {
        if (object == ancestor) {
            return true;
        }
    }
    return false;
}

bool withinCell(const QObject* object) {
    for (; object; object = object->parent()) {
        if (qobject_cast<const TableCellView*>(object)) {
            return true;
        }
    }
    return false;
}

// Sees every paint event return, and notes the first of each kind we wait for.
class WatchingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool paint = event->type() == QEvent::Paint;
        const bool result = QApplication::notify(receiver, event);
        if (paint && window && receiver->isWidgetType()) {
            painted(static_cast<QWidget*>(receiver));
        }
        return result;
    }

    void painted(QWidget* widget) {
        const long long t = nowNs();
        const MainWindowOutlets& o = window->outlets();
        if (!firstPaint) {
            firstPaint = t;
        }
        if (!gate && o.lockView->isVisible() && within(widget, o.lockView)) {
            gate = t;
            gateCpu = cpuNs();
        }
        if (!content && o.lockView->isHidden() && within(widget, o.Controls0)) {
            content = t;
            contentCpu = cpuNs();
        }
        if (!rows && within(widget, o.tableview) && withinCell(widget)) {
            rows = t;
        }
        if (onPaint) {
            onPaint();
        }
    }

    MainWindow* window = nullptr;
    long long firstPaint = 0, gate = 0, content = 0, rows = 0, gateCpu = 0, contentCpu = 0;
    std::function<void()> onPaint;
};

long procValueKiB(const char* file, const char* key) {
    std::ifstream in(file);
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

bool mapsLibrary(const char* name) {
    std::ifstream in("/proc/self/maps");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const long long entered = nowNs();
    if (argc < 2 || argc > 3) {
        std::fputs("usage: app_start_child <\"in\" or \"out\"> [token to hold in memory]\n",
                   stderr);
        return 2;
    }
    const bool signedIn = std::string(argv[1]) == "in";
    const std::string token = argc == 3 ? argv[2] : "";

    WatchingApplication* app = nullptr;
    bool settling = false;
    LaunchHooks hooks;
    hooks.makeApplication = [&](int& qtArgc, char** qtArgv) {
        auto made = std::make_unique<WatchingApplication>(qtArgc, qtArgv);
        app = made.get();
        return made;
    };
    hooks.made = [&](MainWindow& window, AppController&) {
        if (!token.empty()) {
            // Without a keyring to find it in, as if it had been there.
            Settings::sharedInstance()->settings()->setToken(token);
            Settings::sharedInstance()->settings()->setUser_id(100500);
        }
        app->window = &window;
        // Done once what this start waits for is painted; then the events settle before the
        // memory is read, as an idle app would sit.
        app->onPaint = [&] {
            const bool done = signedIn ? app->content && app->rows : app->gate != 0;
            if (done && !settling) {
                settling = true;
                QTimer::singleShot(std::chrono::milliseconds(2000), app,
                                   [] { QApplication::quit(); });
            }
        };
        // A start that never gets there still ends.
        QTimer::singleShot(std::chrono::seconds(30), app, [] { QApplication::quit(); });
    };
    hooks.ended = [&](MainWindow& window, AppController&) {
        std::printf("main %lld\nfirst %lld\ngate %lld\ncontent %lld\nrows %lld\n", entered,
                    app->firstPaint, app->gate, app->content, app->rows);
        std::printf("gateCpu %lld\ncontentCpu %lld\n", app->gateCpu, app->contentCpu);
        std::printf("rss %ld\npss %ld\nanon %ld\nfile %ld\nthreads %ld\nmpv %d\nrowsShown %d\n",
                    procValueKiB("/proc/self/status", "VmRSS"),
                    procValueKiB("/proc/self/smaps_rollup", "Pss"),
                    procValueKiB("/proc/self/status", "RssAnon"),
                    procValueKiB("/proc/self/status", "RssFile"),
                    procValueKiB("/proc/self/status", "Threads"), mapsLibrary("libmpv") ? 1 : 0,
                    window.outlets().tableview->numberOfRows());
        std::fflush(stdout);
    };
    // The app reads no address from its arguments here.
    const int status = launch(1, argv, hooks);
    return status == 0 && settling ? 0 : 1;
}
