#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <ostream>
#include <vector>

#include "TestSupport.h"
#include "app/platform/DbusNotifier.h"

namespace quorvi {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A fresh private connection to the test world's session bus: its own unique name, so what it
// sends comes from a sender other than the notifier's connection.
QDBusConnection privateConnection() {
    static std::atomic<int> serial{0};
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("notifier-test-%1").arg(++serial));
}

// One Notify call as the service received it.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// The desktop's notification service, in-process on a connection of its own: records every call,
// answers Notify with an id (the replaced one when it still exists), and can stay silent the way
// a stuck service does.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    explicit FakeNotificationServer(QStringList capabilities)
        : _capabilities(std::move(capabilities)) {
        _bus = privateConnection();
        EXPECT_TRUE(_bus.registerVirtualObject(kPath, this));
        EXPECT_TRUE(_bus.registerService(kService));
    }
    ~FakeNotificationServer() override {
        _bus.unregisterService(kService);
        _bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(_bus.name());
    }

    // While silent, calls are recorded but never answered.
    void setSilent(bool silent) { _silent = silent; }

    std::vector<NotifyCall> notifies() const {
        std::lock_guard lock(_mutex);
        return _notifies;
    }
    int capabilityQueries() const { return _capabilityQueries; }

    // The listener clicks notification id (or the service reports another key).
    void invokeAction(uint id, const QString& key = QStringLiteral("default")) {
        send(_bus, QStringLiteral("ActionInvoked"), {id, key});
    }
    // The notification went away; reason 2: the listener dismissed it. A Notify that names it
    // then makes a new one.
    void close(uint id) {
        {
            std::lock_guard lock(_mutex);
            if (_shown == id) {
                _shown = 0;
            }
        }
        send(_bus, QStringLiteral("NotificationClosed"), {id, 2u});
    }
    // The token that lets the clicked program's window come to the front, sent ahead of the click.
    void sendActivationToken(uint id, const QString& token) {
        send(_bus, QStringLiteral("ActivationToken"), {id, token});
    }

    static void send(const QDBusConnection& from, const QString& member, const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, member);
        signal.setArguments(args);
        ASSERT_TRUE(from.send(signal));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface) {
            return false;
        }
        if (message.member() == QStringLiteral("GetCapabilities")) {
            ++_capabilityQueries;
            if (!_silent) {
                connection.send(message.createReply(QVariant(_capabilities)));
            }
            return true;
        }
        if (message.member() == QStringLiteral("Notify") &&
            message.signature() == QStringLiteral("susssasa{sv}i")) {
            const QVariantList a = message.arguments();
            NotifyCall call{a[0].toString(),
                            a[1].toUInt(),
                            a[2].toString(),
                            a[3].toString(),
                            a[4].toString(),
                            a[5].toStringList(),
                            qdbus_cast<QVariantMap>(a[6]),
                            a[7].toInt()};
            std::lock_guard lock(_mutex);
            const uint id =
                (call.replacesId != 0 && call.replacesId == _shown) ? call.replacesId : ++_lastId;
            _shown = id;
            // Answered before it is recorded: a signal the test sends once it sees the call
            // then reaches the notifier after the answer, as it would from a real service.
            if (!_silent) {
                connection.send(message.createReply(QVariant::fromValue(id)));
            }
            _notifies.push_back(call);
            return true;
        }
        return false;
    }

private:
    const QStringList _capabilities;
    QDBusConnection _bus{QString()};
    std::atomic<bool> _silent{false};
    std::atomic<int> _capabilityQueries{0};
    mutable std::mutex _mutex;
    std::vector<NotifyCall> _notifies;
    uint _lastId = 40;
    uint _shown = 0;
};

constexpr int kWaitMs = 5000;

class DbusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "needs the private session bus of scripts/run-tests.sh";
    }

    // Waits until the server has received (and answered) `count` Notify calls.
    static bool waitForNotifies(const FakeNotificationServer& server, std::size_t count) {
        return QTest::qWaitFor([&] { return server.notifies().size() >= count; }, kWaitMs);
    }

    test::LogLines logLines;
};

TEST_F(DbusNotifierTest, SendsTitleAndArtistAndReplacesItsPreviousNotification) {
    FakeNotificationServer server({QStringLiteral("actions")});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");

    notifier.deliverNotification("Song One", "Artist One", "");
    ASSERT_TRUE(waitForNotifies(server, 1));
    notifier.deliverNotification("Song Two", "Artist Two", "");
    ASSERT_TRUE(waitForNotifies(server, 2));

    const std::vector<NotifyCall> calls = server.notifies();
    ASSERT_EQ(calls.size(), 2u);
    const NotifyCall& first = calls[0];
    EXPECT_EQ(first.appName, "Quorvi");
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.appIcon, "com.zandel.quorvi");
    EXPECT_EQ(first.summary, "Song One");
    EXPECT_EQ(first.body, "Artist One");
    ASSERT_EQ(first.actions.size(), 2);
    EXPECT_EQ(first.actions[0], "default");
    EXPECT_FALSE(first.actions[1].isEmpty());
    EXPECT_EQ(first.hints.value("desktop-entry").toString(), "com.zandel.quorvi");
    EXPECT_EQ(first.expireTimeout, -1);

    EXPECT_EQ(calls[1].summary, "Song Two");
    EXPECT_EQ(calls[1].body, "Artist Two");
    EXPECT_EQ(calls[1].replacesId, 41u) << "the id the server gave the first one";
    EXPECT_EQ(server.capabilityQueries(), 1) << "capabilities are asked once";
    EXPECT_EQ(logLines.countContaining("Notifications"), 0) << logLines.joined();
}

TEST_F(DbusNotifierTest, TakesTheIconAndDesktopEntryItIsGiven) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi.demo", "com.zandel.quorvi-demo");
    notifier.deliverNotification("Title", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 1));
    EXPECT_EQ(server.notifies()[0].appIcon, "com.zandel.quorvi.demo");
    EXPECT_EQ(server.notifies()[0].hints.value("desktop-entry").toString(),
              "com.zandel.quorvi-demo");
}

// Made during the start, it stays off the bus until the start-up prepares it or a notification
// comes, and asks the service once either way.
TEST_F(DbusNotifierTest, AsksTheServiceNothingUntilPreparedOrUsed) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    QTest::qWait(100);
    EXPECT_EQ(server.capabilityQueries(), 0);
    notifier.prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.capabilityQueries() == 1; }, kWaitMs));
    notifier.prepare();
    notifier.deliverNotification("One", "A", "");
    ASSERT_TRUE(waitForNotifies(server, 1));
    EXPECT_EQ(server.capabilityQueries(), 1);
}

TEST_F(DbusNotifierTest, AskedQuicklyInARowShowsTheNewestAndNeverStacks) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    notifier.prepare();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.capabilityQueries() == 1; }, kWaitMs));
    QTest::qWait(100);
    // Tracks skipped faster than the service answers: the second must still replace the first,
    // whose id is not known yet when it is asked for.
    notifier.deliverNotification("One", "A", "");
    notifier.deliverNotification("Two", "B", "");
    notifier.deliverNotification("Three", "C", "");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto calls = server.notifies();
            return !calls.empty() && calls.back().summary == "Three";
        },
        kWaitMs));
    QTest::qWait(50);
    const std::vector<NotifyCall> calls = server.notifies();
    EXPECT_EQ(calls.back().summary, "Three");
    EXPECT_EQ(calls.front().replacesId, 0u);
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].replacesId, 41u) << calls[i].summary.toStdString() << " stacked";
    }
}

TEST_F(DbusNotifierTest, AClickOnOurNotificationRunsTheHandlerOnce) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    int clicks = 0;
    notifier.setActivationHandler([&](const std::string&) { ++clicks; });
    notifier.deliverNotification("Song", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 1));
    const uint ours = 41;

    // Another program's notification, another key, and our id from a sender that is not the
    // notification service: none is our click.
    server.invokeAction(ours + 7);
    server.invokeAction(ours, QStringLiteral("skip"));
    QDBusConnection stranger = privateConnection();
    FakeNotificationServer::send(stranger, QStringLiteral("ActionInvoked"),
                                 {ours, QStringLiteral("default")});
    QTest::qWait(100);
    EXPECT_EQ(clicks, 0);

    server.invokeAction(ours);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, kWaitMs));
    QTest::qWait(50);
    EXPECT_EQ(clicks, 1);
    QDBusConnection::disconnectFromBus(stranger.name());
}

TEST_F(DbusNotifierTest, AClosedNotificationIsForgotten) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    int clicks = 0;
    notifier.setActivationHandler([&](const std::string&) { ++clicks; });
    notifier.deliverNotification("Song", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 1));

    // A close from someone else does not count.
    QDBusConnection stranger = privateConnection();
    FakeNotificationServer::send(stranger, QStringLiteral("NotificationClosed"), {41u, 2u});
    QTest::qWait(200);
    notifier.deliverNotification("Next", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 2));
    EXPECT_EQ(server.notifies()[1].replacesId, 41u);

    server.close(41);
    QTest::qWait(200);
    server.invokeAction(41);  // a late click on a notification that is gone
    notifier.deliverNotification("Third", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 3));
    EXPECT_EQ(server.notifies()[2].replacesId, 0u) << "the closed one is not replaced";
    QTest::qWait(50);
    EXPECT_EQ(clicks, 0);
    QDBusConnection::disconnectFromBus(stranger.name());
}

TEST_F(DbusNotifierTest, TheCoverGoesWithTheNotificationAsAFileAddress) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    notifier.deliverNotification("Song", "Artist", "/cache/quorvi/art/-1 #2.jpg");
    ASSERT_TRUE(waitForNotifies(server, 1));
    notifier.deliverNotification("Plain", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 2));
    const std::vector<NotifyCall> calls = server.notifies();
    // Escaped as an address: a space or a '#' in the name must not cut it short.
    EXPECT_EQ(calls[0].hints.value("image-path").toString(),
              "file:///cache/quorvi/art/-1%20%232.jpg");
    EXPECT_EQ(calls[0].hints.value("desktop-entry").toString(), "com.zandel.quorvi");
    EXPECT_FALSE(calls[1].hints.contains("image-path")) << "no cover, no stale one either";
}

// Art found after the notification went up joins it in place, but brings back none the listener
// closed: that track's start is old news by then.
TEST_F(DbusNotifierTest, ACoverFoundLaterReplacesTheNotificationOnlyWhileItIsOpen) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    notifier.deliverNotification("Song", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 1));
    QTest::qWait(50);

    notifier.showImage("/art/cover.jpg");
    ASSERT_TRUE(waitForNotifies(server, 2));
    NotifyCall again = server.notifies()[1];
    EXPECT_EQ(again.replacesId, 41u);
    EXPECT_EQ(again.summary, "Song");
    EXPECT_EQ(again.body, "Artist");
    EXPECT_EQ(again.hints.value("image-path").toString(), "file:///art/cover.jpg");
    // The same picture again changes nothing on screen.
    notifier.showImage("/art/cover.jpg");

    server.close(41);
    QTest::qWait(200);
    notifier.showImage("/art/other.png");
    QTest::qWait(300);
    EXPECT_EQ(server.notifies().size(), 2u) << "a closed notification stays closed";

    // The next track's notification is a new one, and its cover joins that one.
    notifier.deliverNotification("Next", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 3));
    EXPECT_EQ(server.notifies()[2].replacesId, 0u);
    QTest::qWait(50);
    notifier.showImage("/art/next.png");
    ASSERT_TRUE(waitForNotifies(server, 4));
    again = server.notifies()[3];
    EXPECT_EQ(again.replacesId, 42u);
    EXPECT_EQ(again.summary, "Next");
    EXPECT_EQ(again.hints.value("image-path").toString(), "file:///art/next.png");
}

// A cover found before the service has taken the notification is sent with it: one Notify, not a
// bare one and then its replacement.
TEST_F(DbusNotifierTest, ACoverFoundBeforeTheNotificationLeftGoesWithIt) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    // The first notification waits for the service's capabilities; the cover comes meanwhile.
    notifier.deliverNotification("Song", "Artist", "");
    notifier.showImage("/art/cover.jpg");
    ASSERT_TRUE(waitForNotifies(server, 1));
    QTest::qWait(200);
    const std::vector<NotifyCall> calls = server.notifies();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[0].hints.value("image-path").toString(), "file:///art/cover.jpg");
}

TEST_F(DbusNotifierTest, TheClickHandsOnTheTokenTheServiceGaveForIt) {
    FakeNotificationServer server({});
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    std::vector<std::string> clicks;
    notifier.setActivationHandler([&](const std::string& token) { clicks.push_back(token); });
    notifier.deliverNotification("Song", "Artist", "");
    ASSERT_TRUE(waitForNotifies(server, 1));
    QTest::qWait(50);

    // Another notification's token and a stranger's are not ours to use.
    server.sendActivationToken(99, QStringLiteral("not-ours"));
    QDBusConnection stranger = privateConnection();
    FakeNotificationServer::send(stranger, QStringLiteral("ActivationToken"),
                                 {41u, QStringLiteral("forged")});
    server.sendActivationToken(41, QStringLiteral("wayland-token-7"));
    server.invokeAction(41);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 1; }, kWaitMs));
    EXPECT_EQ(clicks[0], "wayland-token-7");

    // A token is good for one click: a service that sends none leaves it empty.
    server.invokeAction(41);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() == 2; }, kWaitMs));
    EXPECT_EQ(clicks[1], "");
    QDBusConnection::disconnectFromBus(stranger.name());
}

struct MarkupCase {
    const char* name;
    QStringList capabilities;
    std::string title;
    std::string artist;
    QString shownBody;
};

void PrintTo(const MarkupCase& c, std::ostream* out) {
    *out << c.name;
}

class NotifierMarkup : public DbusNotifierTest, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(NotifierMarkup, BodyShowsLiterally) {
    const MarkupCase& c = GetParam();
    FakeNotificationServer server(c.capabilities);
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    notifier.deliverNotification(c.title, c.artist, "");
    ASSERT_TRUE(waitForNotifies(server, 1));
    // The summary is plain text in any case.
    EXPECT_EQ(server.notifies()[0].summary, QString::fromStdString(c.title));
    EXPECT_EQ(server.notifies()[0].body, c.shownBody);
}

const MarkupCase kMarkupCases[] = {
    {"Advertised",
     {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")},
     "<b>",
     "Tom & <i>Jerry</i> > 1",
     "Tom &amp; &lt;i&gt;Jerry&lt;/i&gt; &gt; 1"},
    {"NotAdvertised",
     {QStringLiteral("actions"), QStringLiteral("body")},
     "<b>",
     "Tom & <i>Jerry</i> > 1",
     "Tom & <i>Jerry</i> > 1"},
    {"AdvertisedPlainUtf8",
     {QStringLiteral("body-markup")},
     "Кино",
     "Группа крови",
     QStringLiteral("Группа крови")},
    // Text that already looks escaped is still the listener's text, shown as written.
    {"AdvertisedEntityLookalike", {QStringLiteral("body-markup")}, "x", "R&amp;B", "R&amp;amp;B"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NotifierMarkup, ::testing::ValuesIn(kMarkupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DbusNotifierTest, WithNoServiceNothingWaitsAndOneLineIsLogged) {
    auto* bus = QDBusConnection::sessionBus().interface();
    if (bus->isServiceRegistered(kService) ||
        bus->activatableServiceNames().value().contains(kService)) {
        GTEST_SKIP() << "this bus has a notification service of its own";
    }
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    int clicks = 0;
    notifier.setActivationHandler([&](const std::string&) { ++clicks; });
    notifier.deliverNotification("Song", "Artist", "");
    notifier.deliverNotification("Another", "Artist", "");
    bool loopRan = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loopRan; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logLines.countContaining("Notifications: no notification service") == 1; },
        kWaitMs));
    notifier.deliverNotification("Third", "Artist", "");
    QTest::qWait(200);
    EXPECT_EQ(logLines.countContaining("Notifications"), 1) << logLines.joined();
    EXPECT_EQ(clicks, 0);
}

TEST_F(DbusNotifierTest, AServiceThatNeverAnswersCostsNoWaitAndIsUsedOnceItAnswers) {
    FakeNotificationServer server({});
    server.setSilent(true);
    // Blocking on a call would take the whole timeout; far more than the margin below.
    constexpr int kTimeoutMs = 3000;
    DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi");
    notifier.setCallTimeout(kTimeoutMs);

    QElapsedTimer clock;
    clock.start();
    notifier.deliverNotification("One", "A", "");
    notifier.deliverNotification("Two", "B", "");
    EXPECT_LT(clock.elapsed(), kTimeoutMs / 2);
    bool loopRan = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loopRan; }, kTimeoutMs / 2));

    // The unanswered capability query ends in one line, and what waited is dropped.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logLines.countContaining("Notifications: no notification service") == 1; },
        kTimeoutMs * 3));
    EXPECT_TRUE(server.notifies().empty());

    server.setSilent(false);
    notifier.deliverNotification("Three", "C", "");
    ASSERT_TRUE(waitForNotifies(server, 1));
    EXPECT_EQ(server.notifies()[0].summary, "Three");
    EXPECT_EQ(logLines.countContaining("Notifications"), 1) << logLines.joined();
}

TEST(DbusNotifierWithoutBus, IsSafeAndQuiet) {
    test::LogLines logLines;
    const QString name = QStringLiteral("notifier-test-no-bus");
    {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quorvi-bus"), name);
        ASSERT_FALSE(none.isConnected());
        DbusNotifier notifier("com.zandel.quorvi", "com.zandel.quorvi", none);
        int clicks = 0;
        notifier.setActivationHandler([&](const std::string&) { ++clicks; });
        notifier.deliverNotification("Song", "Artist", "");
        notifier.deliverNotification("Another", "Artist", "");
        QTest::qWait(50);
        EXPECT_EQ(clicks, 0);
    }
    QDBusConnection::disconnectFromBus(name);
    EXPECT_EQ(logLines.countContaining("Notifications"), 1) << logLines.joined();
}

}  // namespace
}  // namespace quorvi
