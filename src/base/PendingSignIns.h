#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvi {

// The sign-ins this process started and still waits to hear back from. Any web page can open our
// address scheme, so a return is taken only against a sign-in started here: a VK return must carry
// the state its sign-in page was given, and a Last.fm callback comes only while an authorisation
// is pending. Every client of the process shares them: the Preferences window signs in through
// clients of its own. Safe to use from several threads.
class PendingSignIns {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A sign-in not finished within this is forgotten.
    static constexpr std::chrono::minutes kLifetime{15};
    // The most VK sign-ins waiting at once; starting another forgets the oldest.
    static constexpr std::size_t kMostWaiting = 8;

    static PendingSignIns& processWide();

    explicit PendingSignIns(Clock now = std::chrono::steady_clock::now);

    // A fresh state for a VK sign-in page: 32 hexadecimal digits from a cryptographic source.
    // Absent when that source fails, and then no sign-in should start.
    std::optional<std::string> beginVk();
    // True, once, for a state handed out by beginVk that has not expired; it is used up.
    bool finishVk(std::string_view state);

    void beginLastfm();
    // True, once, while a Last.fm authorisation started here is pending.
    bool finishLastfm();

private:
    void forgetExpired(std::chrono::steady_clock::time_point now);

    Clock _now;
    std::mutex _mutex;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> _vk;
    std::optional<std::chrono::steady_clock::time_point> _lastfm;
};

}  // namespace quorvi
