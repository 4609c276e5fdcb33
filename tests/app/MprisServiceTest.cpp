/*
 * Drives the MPRIS service over a real D-Bus session bus and checks both of its sides: what a
 * desktop client reads and is told, and what the player's delegate is asked to do. A client call
 * or property write crosses the bus into the service, which turns it into a delegate call that the
 * recording delegate stores as text. In the other direction the test plays the controller, calling
 * setters on the service, and the client sees the result in properties and signals. The fixture
 * starts the service before each test body. Signals arrive asynchronously, so tests wait for them
 * before comparing.
 */
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QTest>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "MprisClient.h"
#include "TestSupport.h"
#include "app/platform/MprisService.h"

namespace quorvi {
namespace {

const QString kSuffix = QStringLiteral("quorvi.test");
// Must equal the org.mpris.MediaPlayer2. prefix plus kSuffix: the service is given only the
// suffix, while the client addresses this full name.
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.quorvi.test");
// kMethodCases copies this string and kPlayer during static initialisation, so both must stay
// defined above it in this same source file.
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr int kWaitMs = test::MprisClient::kWaitMs;

// The controller as the service sees it: records each call and, like the controller, reports
// the settings it was asked to change back to the service.
class RecordingDelegate : public MprisPlayerDelegate {
public:
    // Keeps a reference, so the service must be declared before its delegate.
    explicit RecordingDelegate(MprisService& service) : _service(service) {}

    // The code is written in decimal: PlayPause's 0x100A00 is recorded as "mediaKey 1051136".
    // Expected strings therefore go through std::to_string as well.
    void mediaKey(std::uint64_t data1) override {
        calls.push_back("mediaKey " + std::to_string(data1));
    }
    void mprisPlay() override { calls.emplace_back("play"); }
    void mprisPause() override { calls.emplace_back("pause"); }
    // Records without reporting a position back, so the service's own position stays where the
    // test last put it. std::to_string gives six decimals: 20.5 becomes "position 20.500000".
    void mprisSetPosition(double seconds) override {
        calls.push_back("position " + std::to_string(seconds));
    }
    // The value is handed straight back through setVolume, which is what makes a written volume
    // readable and announced. It is recorded as the service passed it on, so a clamped write shows
    // its clamped value here.
    void mprisSetVolume(double volume) override {
        calls.push_back("volume " + std::to_string(volume));
        _service.setVolume(volume);
    }
    void mprisSetShuffle(bool shuffle) override {
        calls.push_back(std::string("shuffle ") + (shuffle ? "on" : "off"));
        _service.setShuffle(shuffle);
    }
    void mprisSetRepeat(bool repeat) override {
        calls.push_back(std::string("repeat ") + (repeat ? "on" : "off"));
        _service.setRepeat(repeat);
    }
    void mprisRaise() override { calls.emplace_back("raise"); }
    void mprisQuit() override { calls.emplace_back("quit"); }

    // In order of arrival; tests compare the whole vector, so an extra, missing or reordered call
    // fails them.
    std::vector<std::string> calls;

private:
    MprisService& _service;
};

// Member order matters: the log capture exists before the service and outlives it, and the
// delegate is built from a service that already exists. Each test gets a fresh set, so the
// recorded calls start empty.
class MprisServiceTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so without a bus or the name a
    // test reports the cause once rather than a string of failed reads.
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "needs the private session bus of scripts/run-tests.sh";
        ASSERT_TRUE(service.start(&delegate)) << logLines.joined();
    }
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        return client.call(interface, method, args);
    }
    QVariant get(const QString& interface, const QString& property) {
        return client.get(interface, property);
    }
    QVariantMap metadata() { return client.metadata(); }
    void set(const QString& property, const QVariant& value) { client.set(property, value); }

    // Values picked for their edge cases: a title and artist outside ASCII, a length with a
    // fraction of a second, a negative owner id, and an art path with spaces.
    static MprisTrack groupTrack() {
        return {"Группа крови", "Кино", 31.5, -123, 456, "/tmp/quorvi art/cover 1.jpg"};
    }

    test::LogLines logLines;
    MprisService service{kSuffix.toStdString(), "com.zandel.quorvi-demo"};
    RecordingDelegate delegate{service};
    test::MprisClient client{kBusName};
};

// Read before any track is set, so this also fixes the idle state: status Stopped, and metadata
// holding nothing but the NoTrack id.
TEST_F(MprisServiceTest, OwnsTheNameAndSaysWhoItIs) {
    EXPECT_TRUE(client.bus.interface()->isServiceRegistered(kBusName).value());
    EXPECT_EQ(get(kRoot, "Identity").toString(), "Quorvi");
    EXPECT_EQ(get(kRoot, "DesktopEntry").toString(), "com.zandel.quorvi-demo");
    EXPECT_TRUE(get(kRoot, "CanQuit").toBool());
    EXPECT_TRUE(get(kRoot, "CanRaise").toBool());
    EXPECT_FALSE(get(kRoot, "HasTrackList").toBool());
    EXPECT_TRUE(qdbus_cast<QStringList>(get(kRoot, "SupportedUriSchemes")).isEmpty());
    EXPECT_TRUE(qdbus_cast<QStringList>(get(kRoot, "SupportedMimeTypes")).isEmpty());

    for (const char* can :
         {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanSeek", "CanControl"}) {
        EXPECT_TRUE(get(kPlayer, can).toBool()) << can;
    }
    for (const char* rate : {"Rate", "MinimumRate", "MaximumRate"}) {
        EXPECT_EQ(get(kPlayer, rate).toDouble(), 1.0) << rate;
    }
    EXPECT_EQ(get(kPlayer, "PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(get(kPlayer, "LoopStatus").toString(), "Playlist");
    const QVariantMap none = metadata();
    EXPECT_EQ(none.size(), 1);
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(none.value("mpris:trackid")).path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

// Desktop shells build their proxies from these types; a wrong one makes them drop the value.
TEST_F(MprisServiceTest, IntrospectionShowsTheTypesMprisFixes) {
    // value(0) yields an empty string when the reply has no arguments, so a failed call shows up
    // as failed expectations instead of an out-of-range access.
    const QString xml = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), "Introspect")
                            .arguments()
                            .value(0)
                            .toString();
    // Matched as literal text, so attribute order counts. The property entries stop after the
    // access attribute, leaving room for whatever follows, and the closing quote keeps "read" from
    // matching "readwrite".
    for (const char* expected : {
             R"(<interface name="org.mpris.MediaPlayer2">)",
             R"(<interface name="org.mpris.MediaPlayer2.Player">)",
             R"(<property name="Metadata" type="a{sv}" access="read")",
             R"(<property name="Position" type="x" access="read")",
             R"(<property name="Volume" type="d" access="readwrite")",
             R"(<property name="Shuffle" type="b" access="readwrite")",
             R"(<property name="LoopStatus" type="s" access="readwrite")",
             R"(<signal name="Seeked">)",
             R"(<method name="SetPosition">)",
             R"(<arg name="TrackId" type="o" direction="in"/>)",
             R"(<arg name="Offset" type="x" direction="in"/>)",
         }) {
        EXPECT_TRUE(xml.contains(QString::fromUtf8(expected))) << expected;
    }
}

TEST_F(MprisServiceTest, ASecondPlayerUnderTheSameNameIsRefusedAndSaysSo) {
    // The bus grants a name to a connection, so the rival needs a connection of its own to compete
    // for it.
    QDBusConnection other = test::privateSessionConnection();
    {
        MprisService second(kSuffix.toStdString(), "com.zandel.quorvi-demo", other);
        RecordingDelegate secondDelegate(second);
        EXPECT_FALSE(second.start(&secondDelegate));
        EXPECT_EQ(logLines.count("Media key monitoring disabled"), 1) << logLines.joined();
        // The first keeps the name and still answers.
        call(kPlayer, "PlayPause");
        // The size is exactly one because nothing reached the delegate before this PlayPause; the
        // refused service's delegate must stay empty.
        EXPECT_EQ(delegate.calls.size(), 1u);
        EXPECT_TRUE(secondDelegate.calls.empty());
    }
    // This gives up Qt's named reference; the connection itself closes once the last
    // QDBusConnection object for it, here the local one, is gone.
    QDBusConnection::disconnectFromBus(other.name());
}

// Uses no fixture, since SetUp insists on a working bus and this test needs one that cannot be
// reached.
TEST(MprisServiceWithoutBus, RefusesToStartAndSaysSo) {
    test::LogLines logLines;
    const QString name = QStringLiteral("mpris-test-no-bus");
    {
        // The socket path does not exist, so this is a disconnected connection object. The inner
        // block ends its life, and the service's, before the name is dropped below.
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quorvi-bus"), name);
        MprisService service("quorvi", "com.zandel.quorvi", none);
        RecordingDelegate delegate(service);
        EXPECT_FALSE(service.start(&delegate));
        // The controller reports as usual; nothing is sent anywhere.
        service.setPlaying(true);
        service.setTrack(MprisTrack{"t", "a", 10, 1, 2, ""});
        service.seeked(3);
    }
    QDBusConnection::disconnectFromBus(name);
    // Counted after the reports above, so it also shows that they did not repeat the message.
    EXPECT_EQ(logLines.count("Media key monitoring disabled"), 1) << logLines.joined();
}

// One row of the table: calling the D-Bus method on the interface must produce exactly the
// expected delegate entry.
struct MethodCase {
    const char* name;
    QString interface;
    std::string expected;  // the delegate call it becomes
};

// GoogleTest finds this by argument-dependent lookup, so it has to share MethodCase's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const MethodCase& c, std::ostream* out) {
    *out << c.name;
}

class MprisMethod : public MprisServiceTest, public ::testing::WithParamInterface<MethodCase> {};

// Comparing against a one-element vector also catches a method that reaches the delegate twice.
// Stop is expected as "pause", because the delegate has no separate stop.
TEST_P(MprisMethod, ReachesTheController) {
    const MethodCase& c = GetParam();
    call(c.interface, QString::fromLatin1(c.name));
    EXPECT_EQ(delegate.calls, std::vector<std::string>{c.expected});
}

// Key-down events: the key code in bits 16 to 31, state 0x0A in bits 8 to 15.
const MethodCase kMethodCases[] = {
    {"PlayPause", kPlayer, "mediaKey " + std::to_string(0x100A00)},
    {"Next", kPlayer, "mediaKey " + std::to_string(0x130A00)},
    {"Previous", kPlayer, "mediaKey " + std::to_string(0x140A00)},
    {"Play", kPlayer, "play"},
    {"Pause", kPlayer, "pause"},
    {"Stop", kPlayer, "pause"},
    {"Raise", kRoot, "raise"},
    {"Quit", kRoot, "quit"},
};

// The D-Bus method name becomes the test's name suffix, which GoogleTest requires to be unique and
// made of letters, digits or underscores. The same method name listed for two interfaces would
// clash.
INSTANTIATE_TEST_SUITE_P(Methods, MprisMethod, ::testing::ValuesIn(kMethodCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MprisServiceTest, OpenUriDoesNothing) {
    call(kPlayer, "OpenUri", {QStringLiteral("file:///tmp/a.mp3")});
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(MprisServiceTest, SetPositionIsHonouredOnlyForTheCurrentTrack) {
    // The parameter is qlonglong so that a plain literal travels as a 64-bit integer, D-Bus type
    // x; an int would go out as type i and not fit the method's signature.
    auto setPosition = [&](const QString& track, qlonglong us) {
        call(kPlayer, "SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), us});
    };
    // The path the service builds for groupTrack(): owner -123 is written m123, followed by id
    // 456.
    const QString current = "/com/zandel/quorvi/track/m123_456";
    setPosition(current, 10'000'000);  // nothing loaded yet
    EXPECT_TRUE(delegate.calls.empty());

    service.setTrack(groupTrack());
    setPosition(current, 20'500'000);
    setPosition("/com/zandel/quorvi/track/123_456", 5'000'000);  // the same ids, not a group's
    setPosition("/org/mpris/MediaPlayer2/TrackList/NoTrack", 5'000'000);
    setPosition(current, -1);          // before the start
    setPosition(current, 40'000'000);  // past the end
    // Of the six requests only 20'500'000 µs gets through: it names the loaded track and lies
    // within its 31.5 s. It reaches the delegate in seconds.
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"position 20.500000"});
}

TEST_F(MprisServiceTest, SeekMovesFromWhereThePlayerIs) {
    auto seek = [&](qlonglong us) { call(kPlayer, "Seek", {us}); };
    seek(5'000'000);  // nothing loaded
    EXPECT_TRUE(delegate.calls.empty());

    service.setTrack(groupTrack());
    // Each seek counts from 10 s, as the delegate reports no new position: 10 + 5 = 15, 10 - 2.5 =
    // 7.5, and 10 - 60 is held at 0. From 30 s, another 5 s gives 35, beyond the 31.5 s length, so
    // Next's key code is sent instead of a position.
    service.setPosition(10);
    seek(5'000'000);
    seek(-2'500'000);
    seek(-60'000'000);  // before the start: the start
    service.setPosition(30);
    seek(5'000'000);  // past the end: the next track
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"position 15.000000", "position 7.500000",
                                                        "position 0.000000",
                                                        "mediaKey " + std::to_string(0x130A00)}));
}

TEST_F(MprisServiceTest, MetadataAndStatusFollowTheController) {
    service.setTrack(groupTrack());
    // A loaded track that has not been set playing counts as Paused; Stopped is kept for having no
    // track.
    EXPECT_EQ(get(kPlayer, "PlaybackStatus").toString(), "Paused");
    service.setPlaying(true);
    EXPECT_EQ(get(kPlayer, "PlaybackStatus").toString(), "Playing");

    // A negative owner must still make a valid path: the bus would refuse the whole answer.
    const QVariantMap m = metadata();
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(m.value("mpris:trackid")).path(),
              "/com/zandel/quorvi/track/m123_456");
    EXPECT_EQ(m.value("xesam:title").toString(), "Группа крови");
    EXPECT_EQ(qdbus_cast<QStringList>(m.value("xesam:artist")), QStringList{"Кино"});
    // The type is checked apart from the value because toLongLong() would also convert an int or a
    // double, hiding a wrong type on the wire.
    EXPECT_EQ(m.value("mpris:length").metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(m.value("mpris:length").toLongLong(), 31'500'000);
    // Encoded: a space or a letter outside ASCII is not allowed in an address as it stands.
    EXPECT_EQ(m.value("mpris:artUrl").toString().toStdString(),
              "file:///tmp/quorvi%20art/cover%201.jpg");

    service.setPosition(12.25);
    EXPECT_EQ(get(kPlayer, "Position").toLongLong(), 12'250'000);

    MprisTrack plain{"Song", "Artist", 200, 77, 9, ""};
    service.setTrack(plain);
    const QVariantMap second = metadata();
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(second.value("mpris:trackid")).path(),
              "/com/zandel/quorvi/track/77_9");
    EXPECT_FALSE(second.contains("mpris:artUrl")) << "no art, no address";
    // The position was 12.25 s under the previous track, so setTrack itself must have reset it.
    EXPECT_EQ(get(kPlayer, "Position").toLongLong(), 0) << "a new track starts at its start";

    service.setPlaying(false);
    service.setTrack(std::nullopt);
    EXPECT_EQ(get(kPlayer, "PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(metadata().size(), 1);
}

TEST_F(MprisServiceTest, ChangesAreAnnouncedOnceAndPositionNever) {
    test::MprisClient& recorder = client;
    service.setPlaying(true);
    // Waiting here before the next change makes the two arrive as separate entries in a known
    // order, which the indexes below rely on.
    ASSERT_TRUE(recorder.waitForChangeOf("PlaybackStatus"));
    service.setTrack(groupTrack());
    ASSERT_TRUE(recorder.waitForChangeOf("Metadata"));

    // Repeats of what holds, and the position, are not news.
    service.setPlaying(true);
    service.setTrack(groupTrack());
    service.setPosition(5);
    service.setShuffle(true);  // the last word: once it is here, anything before it is too
    ASSERT_TRUE(recorder.waitForChangeOf("Shuffle"));

    const std::vector<QVariantMap> changes = recorder.changes();
    // Three signals for seven setter calls: the two repeats and the position add none, and an
    // extra one would have arrived before Shuffle.
    ASSERT_EQ(changes.size(), 3u);
    // Whole-map equality: the signal must name the changed property and no other.
    EXPECT_EQ(changes[0], (QVariantMap{{"PlaybackStatus", "Playing"}}));
    // A map nested inside a D-Bus variant arrives still marshalled as a QDBusArgument, so it needs
    // qdbus_cast before its entries can be read.
    const QVariantMap announced = qdbus_cast<QVariantMap>(changes[1].value("Metadata"));
    EXPECT_EQ(announced.value("xesam:title").toString(), "Группа крови");
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(announced.value("mpris:trackid")).path(),
              "/com/zandel/quorvi/track/m123_456");
    EXPECT_EQ(changes[2], (QVariantMap{{"Shuffle", true}}));

    service.setPlaying(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.changes().size() == 4; }, kWaitMs));
    EXPECT_EQ(recorder.changes()[3], (QVariantMap{{"PlaybackStatus", "Paused"}}));
}

TEST_F(MprisServiceTest, AJumpIsAnnouncedWithSeeked) {
    test::MprisClient& recorder = client;
    service.setTrack(groupTrack());
    service.seeked(17.5);
    // setTrack sends a PropertiesChanged first, so having some message is not enough: the wait is
    // for the latest one to be Seeked.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !recorder.messages.empty() &&
                   recorder.messages.back().member() == QStringLiteral("Seeked");
        },
        kWaitMs));
    // A copy, not a reference: the recorder may append to the vector while the later property read
    // is waiting, which could move its elements.
    const QDBusMessage seeked = recorder.messages.back();
    EXPECT_EQ(seeked.interface(), kPlayer);
    EXPECT_EQ(seeked.signature(), "x");
    EXPECT_EQ(seeked.arguments().value(0).toLongLong(), 17'500'000);
    // seeked() alone moves the position that is read back; no setPosition call is needed beside
    // it.
    EXPECT_EQ(get(kPlayer, "Position").toLongLong(), 17'500'000);
}

// Each accepted write makes a full circle: client, service, delegate, then the delegate's setter
// call back into the service, whose value the client reads.
TEST_F(MprisServiceTest, WrittenSettingsReachTheControllerAndReadBack) {
    test::MprisClient& recorder = client;
    set("Shuffle", true);
    EXPECT_TRUE(get(kPlayer, "Shuffle").toBool());
    set("LoopStatus", QStringLiteral("Track"));
    EXPECT_EQ(get(kPlayer, "LoopStatus").toString(), "Track");
    set("LoopStatus", QStringLiteral("None"));
    EXPECT_EQ(get(kPlayer, "LoopStatus").toString(), "Playlist") << "the list always wraps";
    set("LoopStatus", QStringLiteral("Sideways"));
    set("Volume", 0.5);
    EXPECT_EQ(get(kPlayer, "Volume").toDouble(), 0.5);
    set("Volume", 3.0);
    EXPECT_EQ(get(kPlayer, "Volume").toDouble(), 2.0) << "our scale ends at 2";
    set("Volume", -1.0);
    set("Rate", 2.0);  // not ours to change
    EXPECT_EQ(get(kPlayer, "Rate").toDouble(), 1.0);

    // Nine writes leave six calls. "Sideways" and Rate reach nobody, and None arrives as repeat
    // off; volumes 3.0 and -1.0 arrive limited to 2 and 0. Shuffle accounts for the first entry.
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"shuffle on", "repeat on", "repeat off", "volume 0.500000",
                                        "volume 2.000000", "volume 0.000000"}));

    // A writer told of the value that holds where it differs from what it wrote.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Volume 0.0 comes from the last write that is announced, so once it is at the back
            // the earlier LoopStatus signals are in too and can be counted.
            const auto changes = recorder.changes();
            return !changes.empty() && changes.back() == QVariantMap{{"Volume", 0.0}};
        },
        kWaitMs));
    std::vector<QVariantMap> loops;
    // Shuffle and Volume changes are recorded in the same list, so the LoopStatus ones are picked
    // out, keeping their order.
    for (const QVariantMap& c : recorder.changes()) {
        if (c.contains("LoopStatus")) {
            loops.push_back(c);
        }
    }
    // On: Track; None: Playlist (twice: the change, then the correction); Sideways: Playlist.
    ASSERT_EQ(loops.size(), 4u);
    EXPECT_EQ(loops[0].value("LoopStatus").toString(), "Track");
    EXPECT_EQ(loops[1].value("LoopStatus").toString(), "Playlist");
}

// Object path elements may hold only letters, digits and underscores, so a minus sign becomes the
// letter m. That also keeps owner -123 distinct from owner 123.
TEST(MprisTrackPath, EveryIdMakesAPathElement) {
    struct Case {
        std::int64_t owner, id;
        const char* path;
    };
    // The smallest 64-bit value is the hard case: its magnitude, 9223372036854775808, does not fit
    // in a signed 64-bit integer, so it cannot be produced by simply negating the id.
    const Case cases[] = {
        {-123, 456, "/com/zandel/quorvi/track/m123_456"},
        {123, 456, "/com/zandel/quorvi/track/123_456"},
        {0, 0, "/com/zandel/quorvi/track/0_0"},
        {std::numeric_limits<std::int64_t>::min(), -1,
         "/com/zandel/quorvi/track/m9223372036854775808_m1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mprisTrackPath(c.owner, c.id), c.path) << c.owner << " " << c.id;
    }
}

}  // namespace
}  // namespace quorvi
