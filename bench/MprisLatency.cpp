// For responsiveness_bench: asks a player's MPRIS object for a property every 50 ms from outside
// its process, as a desktop panel does, and times each answer. Each ask is one blocking
// org.freedesktop.DBus.Properties.Get on a private bus connection of its own, PlaybackStatus and
// Position by turns (one is a stored word, the other asks the player where it is).
//
//   mpris_latency <bus name> [--wait-name SECONDS] [--until-log FILE TEXT] [--linger SECONDS]
//                 [--most SECONDS] [--volume-writes N]
//
// --wait-name: sampling starts the moment the name is owned (polled every millisecond).
// --until-log: sampling stops once FILE holds TEXT, --linger seconds later.
// --most: sampling stops after this long whatever happens (default 120 s).
// --volume-writes: another connection, on another thread, sets Volume N times, each as soon as the
//   last was answered, with a different level each time; sampling stops when the last is answered.
//
// Prints one line of name=value words: the samples, their median and slowest answer in ms, how
// many failed (no answer within 10 s, counted at the time waited), whether the log's text came,
// and when sampling began and ended on the system-wide monotonic clock (ms), which the app's lag
// probe also writes. With --volume-writes a second line: the writes, their total and slowest time.
#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kInterval = std::chrono::milliseconds(50);
constexpr int kCallTimeoutMs = 10'000;
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double monotonicMs(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "mpris_latency: %s\n", why.c_str());
    std::exit(1);
}

DBusConnection* connect() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!connection) {
        die(std::string("no session bus: ") + (error.message ? error.message : "?"));
    }
    dbus_connection_set_exit_on_disconnect(connection, false);
    return connection;
}

// Sends the call and waits for its answer; false when none came or it was an error.
bool call(DBusConnection* connection, DBusMessage* message) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection, message, kCallTimeoutMs, &error);
    dbus_message_unref(message);
    if (!reply) {
        dbus_error_free(&error);
        return false;
    }
    dbus_message_unref(reply);
    return true;
}

DBusMessage* propertiesCall(const std::string& busName, const char* method) {
    DBusMessage* message =
        dbus_message_new_method_call(busName.c_str(), kPath, kProperties, method);
    if (!message) {
        die("out of memory");
    }
    return message;
}

bool get(DBusConnection* connection, const std::string& busName, const char* property) {
    DBusMessage* message = propertiesCall(busName, "Get");
    const char* interface = kPlayer;
    dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    return call(connection, message);
}

bool setVolume(DBusConnection* connection, const std::string& busName, double volume) {
    DBusMessage* message = propertiesCall(busName, "Set");
    const char* interface = kPlayer;
    const char* property = "Volume";
    dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    DBusMessageIter args;
    DBusMessageIter variant;
    dbus_message_iter_init_append(message, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_DOUBLE_AS_STRING,
                                     &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &volume);
    dbus_message_iter_close_container(&args, &variant);
    return call(connection, message);
}

bool fileHolds(const std::string& path, const std::string& text) {
    std::ifstream file(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
    return content.find(text) != std::string::npos;
}

struct Writes {
    std::atomic<bool> done{false};
    int count = 0;
    int failed = 0;
    double totalMs = 0;
    double slowestMs = 0;
};

void writeVolumes(const std::string& busName, int count, Writes& writes) {
    DBusConnection* connection = connect();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        // Levels from 0.30 to 0.79 and back down, each differing from the last.
        const int step = i % 100;
        const double volume = 0.30 + 0.01 * (step < 50 ? step : 99 - step);
        const auto before = Clock::now();
        if (!setVolume(connection, busName, volume)) {
            ++writes.failed;
        }
        writes.slowestMs = std::max(writes.slowestMs, msSince(before));
        ++writes.count;
    }
    writes.totalMs = msSince(start);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    writes.done = true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        die("usage: mpris_latency <bus name> [--wait-name S] [--until-log FILE TEXT] "
            "[--linger S] [--most S] [--volume-writes N]");
    }
    const std::string busName = argv[1];
    double waitName = -1;
    std::string logFile;
    std::string logText;
    double linger = 0;
    double most = 120;
    int volumeWrites = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                die(option + " needs a value");
            }
            return argv[++i];
        };
        if (option == "--wait-name") {
            waitName = std::stod(value());
        } else if (option == "--until-log") {
            logFile = value();
            logText = value();
        } else if (option == "--linger") {
            linger = std::stod(value());
        } else if (option == "--most") {
            most = std::stod(value());
        } else if (option == "--volume-writes") {
            volumeWrites = std::stoi(value());
        } else {
            die("unknown option " + option);
        }
    }
    dbus_threads_init_default();
    DBusConnection* connection = connect();

    if (waitName >= 0) {
        const auto waiting = Clock::now();
        for (;;) {
            DBusError error;
            dbus_error_init(&error);
            if (dbus_bus_name_has_owner(connection, busName.c_str(), &error)) {
                break;
            }
            dbus_error_free(&error);
            if (msSince(waiting) > waitName * 1000) {
                die(busName + " did not appear on the bus");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Writes writes;
    std::thread writer;
    if (volumeWrites > 0) {
        writer = std::thread(writeVolumes, busName, volumeWrites, std::ref(writes));
    }

    std::vector<double> latencies;
    int failed = 0;
    bool logCame = false;
    Clock::time_point stopAt = Clock::time_point::max();
    const auto start = Clock::now();
    auto next = start;
    for (int i = 0;; ++i) {
        std::this_thread::sleep_until(next);
        const auto before = Clock::now();
        if (!get(connection, busName, i % 2 == 0 ? "PlaybackStatus" : "Position")) {
            ++failed;
        }
        const auto after = Clock::now();
        latencies.push_back(std::chrono::duration<double, std::milli>(after - before).count());
        // A slow answer is followed by the next ask at once, not by a burst to catch up.
        next = std::max(next + kInterval, after);

        if (!logFile.empty() && !logCame && fileHolds(logFile, logText)) {
            logCame = true;
            stopAt = after + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(linger));
        }
        if (after >= stopAt || msSince(start) > most * 1000 || (volumeWrites > 0 && writes.done)) {
            break;
        }
    }
    const auto end = Clock::now();
    if (writer.joinable()) {
        writer.join();
    }

    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[(sorted.size() - 1) / 2];
    std::printf(
        "samples=%zu median_ms=%.2f slowest_ms=%.2f failed=%d log_came=%s from_ms=%.1f "
        "to_ms=%.1f\n",
        sorted.size(), median, sorted.back(), failed,
        logFile.empty() ? "n/a" : (logCame ? "yes" : "no"), monotonicMs(start), monotonicMs(end));
    if (volumeWrites > 0) {
        std::printf("writes=%d failed_writes=%d total_ms=%.1f slowest_write_ms=%.2f\n",
                    writes.count, writes.failed, writes.totalMs, writes.slowestMs);
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return 0;
}
