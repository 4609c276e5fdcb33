// The demo app as quorvi-demo runs it (its launch(), against the sandbox), with a probe of its
// main thread's event loop, for responsiveness_bench only: the shipped programs carry no probe.
//
// Once the window and controller are made, a timer on the main thread asks to fire every 10 ms;
// how late each firing comes is how long the loop could not take an event (a D-Bus call, a paint,
// a click). Each firing 5 ms late or more is logged with when it fired, on the system-wide
// monotonic clock in ms (mpris_latency writes its sampling times on the same clock):
//   Lag probe: 12.3 ms late at 123456.7 ms
// and when the loop ends, the largest lateness of the run:
//   Lag probe: largest lateness 12.3 ms at 123456.7 ms over 4567 firings
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/Launch.h"
#include "base/Log.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::milliseconds(10);
constexpr double kLoggedMs = 5;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Fires once a period, armed again each time: a late firing does not make the next one early.
class LagProbe {
public:
    void start() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [this] { fired(); });
        arm();
    }

    void report() const {
        quorvi::log("Lag probe: largest lateness " + fixed(_largestMs) + " ms at " +
                    fixed(_largestAtMs) + " ms over " + std::to_string(_firings) + " firings");
    }

private:
    void arm() {
        _due = Clock::now() + kPeriod;
        _timer.start(kPeriod);
    }

    void fired() {
        const Clock::time_point now = Clock::now();
        const double lateMs = std::max(0.0, ms(now - _due));
        const double atMs = ms(now.time_since_epoch());
        ++_firings;
        if (lateMs > _largestMs) {
            _largestMs = lateMs;
            _largestAtMs = atMs;
        }
        if (lateMs >= kLoggedMs) {
            quorvi::log("Lag probe: " + fixed(lateMs) + " ms late at " + fixed(atMs) + " ms");
        }
        arm();
    }

    QTimer _timer;
    Clock::time_point _due;
    long _firings = 0;
    double _largestMs = 0;
    double _largestAtMs = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    std::unique_ptr<LagProbe> probe;
    quorvi::LaunchHooks hooks;
    hooks.made = [&](quorvi::MainWindow&, quorvi::AppController&) {
        probe = std::make_unique<LagProbe>();
        probe->start();
    };
    hooks.ended = [&](quorvi::MainWindow&, quorvi::AppController&) {
        probe->report();
        probe.reset();
    };
    return quorvi::launch(argc, argv, hooks);
}
