/*
 * Runs LastfmLane against local servers and checks what it reports, which art it hands back, and
 * on which thread. Jobs go in through trackStarted, and their results come back as tasks posted to
 * the CountingLoop. Callbacks run only while a test runs that loop, so the plain results vector
 * and the counters need no lock. Most tests use the fixture's sandbox server; two swap in a lane
 * that talks to a server which holds its requests or never answers, to fix the moment at which
 * jobs queue or the lane is destroyed.
 */
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "LastfmFixture.h"
#include "SilentServer.h"
#include "app/platform/LastfmLane.h"
#include "base/RunLoop.h"
#include "sandbox/Covers.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

// Threads of this process that carry the lane's name.
int laneThreads() {
    int count = 0;
    // Linux lists one directory here per live thread, and its comm file holds the thread's name.
    // getline strips the newline, so the whole name is compared. The kernel keeps at most 15
    // characters, so a longer kThreadName would never match. A thread that ends before its file is
    // read leaves the name empty and is not counted.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == LastfmLane::kThreadName;
    }
    return count;
}

// The test's main thread, counting what the lane posts to it.
class CountingLoop : public RunLoop {
public:
    void post(Task task) override {
        RunLoop::post(std::move(task));
        // Counted after queueing, so whoever sees posted at 1 knows the task is already in the
        // queue. Atomic because the lane posts from its own threads.
        ++posted;
    }
    std::atomic<int> posted{0};
};

// A Last.fm stand-in that holds every request until opened, remembering which tracks it was told
// about and how many requests it held at once.
class GatedLastfm {
public:
    GatedLastfm() {
        _server.Post("/2.0/", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(_mutex);
            _heard.insert(request.get_param_value("track"));
            // The request counts itself before the maximum is taken: with one already held, the
            // second makes _inFlight 2 and _mostAtOnce 2.
            _mostAtOnce = std::max(_mostAtOnce, ++_inFlight);
            _changed.notify_all();
            // Bounded, so that a failing test still ends.
            _changed.wait_for(lock, 30s, [this] { return _open; });
            // wait_for has taken the mutex again by now, whether the gate opened or the 30 seconds
            // ran out, so the count stays guarded.
            --_inFlight;
            response.set_content("{}", "application/json");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // The constructor returns only once the server runs; otherwise a quick destructor could
        // call stop before listening has begun.
        while (!_server.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~GatedLastfm() {
        // Opening comes first: handlers still held at the gate would keep the join below waiting
        // for up to 30 seconds.
        open();
        _server.stop();
        _thread.join();
    }

    std::string site() const { return "http://127.0.0.1:" + std::to_string(_port); }
    bool waitUntilHolding(int requests, std::chrono::milliseconds within) {
        std::unique_lock lock(_mutex);
        // Waits for exactly this number. Only arrivals and open() wake the waiter, not a request
        // that finishes.
        return _changed.wait_for(lock, within, [&] { return _inFlight == requests; });
    }
    void open() {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    std::set<std::string> heard() const {
        std::lock_guard lock(_mutex);
        return _heard;
    }
    int mostAtOnce() const {
        std::lock_guard lock(_mutex);
        return _mostAtOnce;
    }

private:
    // Guards the set, the two counters and _open, which the server's handler threads share with
    // the test's thread. Mutable so that the const getters can lock it.
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::set<std::string> _heard;
    int _inFlight = 0;
    int _mostAtOnce = 0;
    bool _open = false;
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
};

class LastfmLaneTest : public test::LastfmFixture {
protected:
    std::unique_ptr<LastfmLane> laneFor(const std::string& site,
                                        std::chrono::milliseconds timeout = 5s) {
        return std::make_unique<LastfmLane>(configFor(site, timeout), settings.get(), http, loop);
    }

    // A job for a track of the sandbox's catalogue, as the controller makes it.
    LastfmLaneJob sandboxJob(const std::string& artist, const std::string& title) {
        // The item is copied out while the state is held. With no match an empty TrackItem comes
        // back, which the is_object check reports under the artist and title asked for.
        TrackItem item = server.state().with([&](const sandbox::SandboxData& data) {
            for (const TrackItem& candidate : data.catalogue) {
                if (quorvi::artist(candidate) == artist && quorvi::title(candidate) == title) {
                    return candidate;
                }
            }
            return TrackItem();
        });
        EXPECT_TRUE(item.is_object()) << artist << " - " << title;
        return {artist, title, durationSeconds(item).value_or(0),
                std::make_shared<const TrackItem>(item)};
    }
    // The track item holds only a title; the artist and the 100 seconds are in the job alone, so
    // results of these jobs can be told apart by title only.
    static LastfmLaneJob namedJob(const std::string& title) {
        return {"Skipper", title, 100, std::make_shared<const TrackItem>(Json{{"title", title}})};
    }

    LastfmLane::Done collect() {
        return [this](LastfmLaneResult result) { results.push_back(std::move(result)); };
    }
    bool waitForResults(std::size_t count) {
        return loop.runUntil([&] { return results.size() >= count; }, 20s);
    }

    // The bytes of the cover the sandbox serves for a track at the lane's size.
    std::string sandboxCover(const std::string& artist, const std::string& title) const {
        const Json list = sandbox::coverImageList(server.baseUrl(), artist, title);
        const std::string address = list.at(LastfmLane::kArtworkSize).at("#text");
        return CurlHttpClient().get(address, {5s, kPictureBodyLimit}).body;
    }
    static std::string bytes(const std::shared_ptr<const ImageData>& image) {
        // A missing picture gets a text of its own, so that it does not compare equal to an empty
        // body.
        return image ? std::string(image->begin(), image->end()) : "<none>";
    }
    // Counts only track.getInfo, so now-playing reports and cover downloads do not add to it.
    long lookups() const {
        auto all = server.requests();
        return std::count_if(all.begin(), all.end(), [](const sandbox::RecordedRequest& request) {
            return param(request, "method") == "track.getInfo";
        });
    }

    CountingLoop loop;
    std::vector<LastfmLaneResult> results;
    // Declared last, so it is destroyed first, while the loop and the results its callbacks write
    // to still exist.
    std::unique_ptr<LastfmLane> lane = laneFor(server.lastfmBaseUrl());
};

TEST_F(LastfmLaneTest, NowPlayingReachesLastfmAndTheArtComesBackWithItsTrackOnTheMainThread) {
    authorise();
    record()->setSearchArtwork(true);
    LastfmLaneJob job = sandboxJob("Sandbox Ensemble", "Three Seconds");
    // Kept before the job is moved away. Comparing the pointers later shows that the result
    // carries the very same item, not an equal copy.
    const auto track = job.track;
    std::thread::id deliveredOn;
    lane->trackStarted(std::move(job), [&](LastfmLaneResult result) {
        deliveredOn = std::this_thread::get_id();
        results.push_back(std::move(result));
    });
    ASSERT_TRUE(waitForResults(1));

    auto reports = server.state().with([](const auto& data) { return data.lastfmNowPlaying; });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["artist"], "Sandbox Ensemble");
    EXPECT_EQ(reports[0]["track"], "Three Seconds");
    EXPECT_EQ(reports[0]["duration"], "3");

    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_EQ(results[0].track, track);
    ASSERT_TRUE(results[0].image);
    EXPECT_TRUE(isPictureData(*results[0].image));
    EXPECT_EQ(bytes(results[0].image), sandboxCover("Sandbox Ensemble", "Three Seconds"));

    EXPECT_EQ(logged.countContaining(LastfmLane::kLabel), 1) << logged.joined();
    EXPECT_EQ(logged.countContaining(kSession), 0) << logged.joined();
    EXPECT_EQ(logged.countContaining(kSecret), 0) << logged.joined();
}

TEST_F(LastfmLaneTest, EachSwitchIsReadWhenTheJobRuns) {
    // One row per combination, with the outcome it must give. The session and the now-playing
    // switch decide the report, the artwork switch alone the lookup, so the row without a session
    // still expects art.
    struct Case {
        const char* what;
        bool signedIn, nowPlaying, searchArtwork;
        std::size_t reports;
        bool lookup;
    };
    const Case cases[] = {
        {"all on", true, true, true, 1, true},
        {"artwork off", true, true, false, 1, false},
        {"now playing off", true, false, true, 0, true},
        {"not signed in", false, true, true, 0, true},
    };
    for (const Case& c : cases) {
        // Signs in again on each pass, since a row may remove the session. The lane was built
        // before these changes, so the rows pass only if it reads the settings for each job.
        authorise();
        if (!c.signedIn) {
            record()->setSessionLastfm(std::nullopt);
        }
        record()->setNowPlayingTrackLastfm(c.nowPlaying);
        record()->setSearchArtwork(c.searchArtwork);
        // Reports pile up in the sandbox across rows, so only the difference is checked; requests
        // and results are cleared instead.
        const std::size_t reportsBefore = nowPlayingReports();
        server.clearRequests();
        results.clear();

        lane->trackStarted(sandboxJob("Loopback Quartet", "Just Past Thirty"), collect());
        ASSERT_TRUE(waitForResults(1)) << c.what;
        EXPECT_EQ(nowPlayingReports() - reportsBefore, c.reports) << c.what;
        EXPECT_EQ(lookups(), c.lookup ? 1 : 0) << c.what;
        EXPECT_EQ(results[0].image != nullptr, c.lookup) << c.what;
        EXPECT_TRUE(results[0].track) << c.what;
    }
}

TEST_F(LastfmLaneTest, TwoTracksStartedBackToBackEachGetTheirOwnArt) {
    authorise();
    record()->setSearchArtwork(true);
    const std::pair<std::string, std::string> names[] = {{"Sandbox Ensemble", "One Second"},
                                                         {"Café Tacvba Tribute", "Über Alles"}};
    for (const auto& [artist, title] : names) {
        lane->trackStarted(sandboxJob(artist, title), collect());
    }
    ASSERT_TRUE(waitForResults(2));

    std::set<std::string> seen;
    // The two results may arrive in either order, so each is checked against the cover of the
    // track it carries.
    for (const LastfmLaneResult& result : results) {
        ASSERT_TRUE(result.track);
        const std::string artist = quorvi::artist(*result.track).value_or("");
        const std::string title = quorvi::title(*result.track).value_or("");
        EXPECT_EQ(bytes(result.image), sandboxCover(artist, title)) << title;
        seen.insert(title);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"One Second", "Über Alles"}));
    // Were the two covers the same, swapped art would pass unnoticed.
    EXPECT_NE(sandboxCover("Sandbox Ensemble", "One Second"),
              sandboxCover("Café Tacvba Tribute", "Über Alles"));
}

TEST_F(LastfmLaneTest, QuickStartsRunTwoAtOnceDropTheOldestWaitingAndDeliverTheNewest) {
    authorise();
    record()->setSearchArtwork(false);
    GatedLastfm slow;
    lane = laneFor(slow.site());

    lane->trackStarted(namedJob("A"), collect());
    lane->trackStarted(namedJob("B"), collect());
    // A and B must both be held before more jobs come; otherwise a later one could start at once
    // and the drops would differ.
    ASSERT_TRUE(slow.waitUntilHolding(2, 10s));
    EXPECT_EQ(laneThreads(), 2);
    // With two running and room for two waiting, C and D wait, E pushes out C, F pushes out D, G
    // pushes out E and H pushes out F: four drops, with G and H left.
    for (const char* title : {"C", "D", "E", "F", "G", "H"}) {
        lane->trackStarted(namedJob(title), collect());
    }
    // C to F are dropped as G and H arrive; the two threads stay the only ones.
    EXPECT_EQ(logged.countContaining("dropped Skipper"), 4) << logged.joined();
    EXPECT_EQ(laneThreads(), 2);

    slow.open();
    ASSERT_TRUE(waitForResults(4));
    loop.runFor(300ms);  // nothing else comes
    std::set<std::string> delivered;
    for (const LastfmLaneResult& result : results) {
        delivered.insert(quorvi::title(*result.track).value_or(""));
    }
    const std::set<std::string> expected{"A", "B", "G", "H"};
    EXPECT_EQ(delivered, expected);
    // The dropped tracks never reached the server either, so a drop skips the request and not just
    // the callback.
    EXPECT_EQ(slow.heard(), expected);
    EXPECT_EQ(slow.mostAtOnce(), 2);
    EXPECT_EQ(laneThreads(), 2);
}

TEST_F(LastfmLaneTest, DestroyingItWhileASilentServerHoldsItsTransfersIsPromptAndDeliversNothing) {
    authorise();
    record()->setSearchArtwork(true);
    test::SilentServer silent;
    // The time-out is far off: only abandoning the transfers can let the lane go in time.
    lane = laneFor(silent.baseUrl(), 60s);
    int delivered = 0;
    for (const char* title : {"A", "B", "C", "D"}) {  // two under way, two waiting
        lane->trackStarted(namedJob(title), [&](LastfmLaneResult) { ++delivered; });
    }
    ASSERT_TRUE(silent.connectionWaiting(10s));
    loop.runFor(200ms);

    const auto start = std::chrono::steady_clock::now();
    lane.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The threads must have ended by the time the destructor returns, not some time later.
    EXPECT_EQ(laneThreads(), 0);
    loop.runFor(200ms);
    EXPECT_EQ(delivered, 0);
    // Stricter than the check above: abandoned jobs post no task at all, rather than one that does
    // nothing.
    EXPECT_EQ(loop.posted, 0);
}

TEST_F(LastfmLaneTest, AResultAlreadyPostedIsNotDeliveredOnceTheLaneIsGone) {
    authorise();
    record()->setSearchArtwork(false);
    int delivered = 0;
    lane->trackStarted(sandboxJob("Sandbox Ensemble", "Two Seconds"),
                       [&](LastfmLaneResult) { ++delivered; });
    // The main thread does not run meanwhile: the result waits in its queue.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Sleeps instead of calling waitForResults, which would run the loop and deliver the result
    // too early.
    while (loop.posted == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(loop.posted, 1);

    lane.reset();
    // The queued task gets its turn only now, after the lane is gone, and must not call the
    // callback.
    loop.runFor(200ms);
    EXPECT_EQ(delivered, 0);
    // The report did arrive, so the job had really run and only its delivery was held back.
    EXPECT_EQ(nowPlayingReports(), 1u);
}

}  // namespace
}  // namespace quorvi
