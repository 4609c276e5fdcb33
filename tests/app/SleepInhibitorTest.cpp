/*
 * Checks which service is asked to keep the machine awake while music plays, and that whatever was
 * obtained is given back. A table drives the pure choice of the next service. The remaining tests
 * run a real DbusSleepInhibitor against fake services, each on its own connection to the private
 * session bus. The fakes record each call they accept under a mutex, and the tests poll those
 * records with QTest::qWaitFor, which also runs the event loop. A fake has to exist before playing
 * starts, and the inhibitor is declared after the fakes so that it is destroyed while they still
 * answer.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "TestSupport.h"
#include "app/platform/DbusSleepInhibitor.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

// --- The order the services are asked in.

struct OrderCase {
    const char* name;
    // The service that was asked last and failed; nullopt means none has been asked yet.
    std::optional<SleepGuard> failed;
    bool sessionBus;
    bool systemBus;
    // nullopt here means there is nobody left to ask.
    std::optional<SleepGuard> next;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OrderCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class SleepGuardOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SleepGuardOrder, NextServiceToAsk) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(nextSleepGuard(c.failed, c.sessionBus, c.systemBus), c.next);
}

constexpr auto kPortal = SleepGuard::portal;
constexpr auto kLogind = SleepGuard::logind;
constexpr auto kScreenSaver = SleepGuard::screenSaver;

// The order is portal, logind, screen saver. Portal and screen saver need the session bus, logind
// the system bus, and a service whose bus is absent is passed over. With the portal failed and no
// system bus, logind drops out and the screen saver is next; with logind failed and no session
// bus, nothing is left.
const OrderCase kOrderCases[] = {
    {"PortalFirst", std::nullopt, true, true, kPortal},
    {"LogindAfterThePortal", kPortal, true, true, kLogind},
    {"ScreenSaverAfterLogind", kLogind, true, true, kScreenSaver},
    {"NoneAfterTheScreenSaver", kScreenSaver, true, true, std::nullopt},
    {"NoSystemBusSkipsLogind", kPortal, true, false, kScreenSaver},
    {"NoSessionBusOnlyLogind", std::nullopt, false, true, kLogind},
    {"NoSessionBusNothingAfterLogind", kLogind, false, true, std::nullopt},
    {"NoBusAtAll", std::nullopt, false, false, std::nullopt},
};

// The case name becomes the end of the test's name, as in
// Cases/SleepGuardOrder.NextServiceToAsk/PortalFirst, so names must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SleepGuardOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Against stand-in services on the test world's private session bus.

QDBusConnection privateConnection() {
    // connectToBus returns the existing connection when the name is already known, so the counter
    // is what makes each one new. Separate connections make calls between inhibitor and fake
    // really cross the bus.
    static std::atomic<int> serial{0};
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("sleep-test-%1").arg(++serial));
}

// A bus connection that never connected: a system bus the test world does not have.
QDBusConnection noBus() {
    static std::atomic<int> serial{0};
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quorvi-bus"),
                                         QStringLiteral("sleep-test-no-bus-%1").arg(++serial));
}

// One service on a connection of its own: takes the well-known name, answers what the subclass
// handles, and can hold its answers back the way a slow service does.
class StandIn : public QDBusVirtualObject {
public:
    StandIn(QString service, QString path) : _service(std::move(service)), _path(std::move(path)) {
        _bus = privateConnection();
        // SubPath also routes calls on child paths here. The portal fake depends on it, because
        // Close is sent to a request object below the registered path.
        EXPECT_TRUE(_bus.registerVirtualObject(_path, this, QDBusConnection::SubPath));
        // The name is claimed after the object is registered, so nobody can find the name with no
        // object behind it. The claim fails if another connection already owns the name.
        EXPECT_TRUE(_bus.registerService(_service));
    }
    // Giving up the name lets later tests that need the service to be absent see it as free in
    // nothingOwns().
    ~StandIn() override {
        _bus.unregisterService(_service);
        _bus.unregisterObject(_path);
        QDBusConnection::disconnectFromBus(_bus.name());
    }

    QString introspect(const QString&) const override { return {}; }

    // While held, answers wait until release().
    void hold() { _holding = true; }
    void release() {
        // Cleared before the list is taken. An answer() that still saw true has queued its reply
        // before the swap gets the lock, and one that gets the lock after the swap sees false and
        // sends directly, so no reply is left behind.
        _holding = false;
        std::vector<QDBusMessage> held;
        {
            std::lock_guard lock(_mutex);
            held.swap(_held);
        }
        // Sent from the local copy, after the lock is dropped, so the bus is not used while
        // handlers wait for the mutex.
        for (const QDBusMessage& reply : held) {
            _bus.send(reply);
        }
    }

protected:
    // Takes _mutex itself, and std::mutex is not recursive: a handler that called this with the
    // lock still held would deadlock. That is why the handlers record in an inner block first.
    void answer(const QDBusMessage& reply) {
        std::lock_guard lock(_mutex);
        if (_holding) {
            _held.push_back(reply);
        } else {
            _bus.send(reply);
        }
    }

    // QDBusConnection has no default constructor, so this is only a placeholder until the
    // constructor assigns the real connection.
    QDBusConnection _bus{QString()};
    // Guards the held replies and the subclasses' records, so a handler and a polling test may run
    // on different threads. It is mutable because the const getters lock it too, and they return
    // copies for the same reason.
    mutable std::mutex _mutex;

private:
    const QString _service;
    const QString _path;
    std::atomic<bool> _holding{false};
    std::vector<QDBusMessage> _held;
};

// The desktop portal's Inhibit: each call gets a request object of its own, whose Close ends it.
class FakePortal : public StandIn {
public:
    struct Inhibit {
        QString window;
        uint flags = 0;
        QString reason;
        QString handle;
    };

    FakePortal()
        : StandIn(QStringLiteral("org.freedesktop.portal.Desktop"),
                  QStringLiteral("/org/freedesktop/portal/desktop")) {}

    std::vector<Inhibit> inhibits() const {
        std::lock_guard lock(_mutex);
        return _inhibits;
    }
    std::vector<QString> closed() const {
        std::lock_guard lock(_mutex);
        return _closed;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        // Matching the signature as well guarantees three arguments of the expected types, so the
        // indexing below cannot run past the list.
        if (message.interface() == QStringLiteral("org.freedesktop.portal.Inhibit") &&
            message.member() == QStringLiteral("Inhibit") &&
            message.signature() == QStringLiteral("sua{sv}")) {
            const QVariantList a = message.arguments();
            Inhibit call{a[0].toString(),
                         a[1].toUInt(),
                         qdbus_cast<QVariantMap>(a[2]).value(QStringLiteral("reason")).toString(),
                         {}};
            {
                std::lock_guard lock(_mutex);
                // Numbered before the call is stored: with an empty list the handle ends in q1,
                // the next one in q2. Tests compare it with the path that Close arrives on.
                call.handle = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/q%1")
                                  .arg(_inhibits.size() + 1);
                _inhibits.push_back(call);
            }
            // The call is on record before its answer is sent or held, so a test can see that the
            // portal was asked while the reply is still being kept back.
            answer(message.createReply(QVariant::fromValue(QDBusObjectPath(call.handle))));
            return true;
        }
        if (message.interface() == QStringLiteral("org.freedesktop.portal.Request") &&
            message.member() == QStringLiteral("Close")) {
            {
                std::lock_guard lock(_mutex);
                _closed.push_back(message.path());
            }
            // Sent directly rather than through answer(), so hold() delays only the replies to
            // Inhibit.
            _bus.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    std::vector<Inhibit> _inhibits;
    std::vector<QString> _closed;
};

// The older screen-saver service: Inhibit gives a cookie, UnInhibit takes it back.
class FakeScreenSaver : public StandIn {
public:
    FakeScreenSaver()
        : StandIn(QStringLiteral("org.freedesktop.ScreenSaver"),
                  QStringLiteral("/org/freedesktop/ScreenSaver")) {}

    std::vector<QStringList> inhibits() const {
        std::lock_guard lock(_mutex);
        return _inhibits;
    }
    std::vector<uint> uninhibited() const {
        std::lock_guard lock(_mutex);
        return _uninhibited;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.interface() != QStringLiteral("org.freedesktop.ScreenSaver")) {
            return false;
        }
        const QVariantList a = message.arguments();
        if (message.member() == QStringLiteral("Inhibit") && message.signature() == "ss") {
            uint cookie = 0;
            {
                std::lock_guard lock(_mutex);
                _inhibits.push_back({a[0].toString(), a[1].toString()});
                // Counted after the push, so the first cookie is 76 + 1 = 77 and the second 78.
                // The test expects exactly 77 back.
                cookie = 76 + _inhibits.size();
            }
            answer(message.createReply(QVariant::fromValue(cookie)));
            return true;
        }
        if (message.member() == QStringLiteral("UnInhibit") && message.signature() == "u") {
            {
                std::lock_guard lock(_mutex);
                _uninhibited.push_back(a[0].toUInt());
            }
            _bus.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    std::vector<QStringList> _inhibits;
    std::vector<uint> _uninhibited;
};

// logind's Inhibit, on the session bus standing in for the system bus: hands out the write end of
// a pipe, so the test sees the lock let go when the read end reaches its end.
class FakeLogind : public StandIn {
public:
    FakeLogind()
        : StandIn(QStringLiteral("org.freedesktop.login1"),
                  QStringLiteral("/org/freedesktop/login1")) {}
    ~FakeLogind() override {
        for (const int fd : _readEnds) {
            ::close(fd);
        }
    }

    std::vector<QStringList> inhibits() const {
        std::lock_guard lock(_mutex);
        return _inhibits;
    }
    // Whether every lock handed out is let go: each pipe's read end sees its end.
    bool allLetGo() const {
        std::lock_guard lock(_mutex);
        for (const int fd : _readEnds) {
            char byte = 0;
            // The read ends are non-blocking and nothing is ever written. While a write end is
            // open read() gives -1, and once the last one is closed it gives 0. With no lock
            // handed out the loop is empty and the answer is true, so tests check inhibits()
            // first.
            if (::read(fd, &byte, 1) != 0) {
                return false;
            }
        }
        return true;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.interface() != QStringLiteral("org.freedesktop.login1.Manager") ||
            message.member() != QStringLiteral("Inhibit") || message.signature() != "ssss") {
            return false;
        }
        // ends[0] is kept for reading and ends[1] goes into the reply. The fake must close its own
        // ends[1] afterwards, or the pipe would never reach its end, even after the inhibitor lets
        // go.
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        {
            std::lock_guard lock(_mutex);
            QStringList args;
            for (const QVariant& arg : message.arguments()) {
                args << arg.toString();
            }
            _inhibits.push_back(args);
            _readEnds.push_back(ends[0]);
        }
        // The reply carries its own copy of the descriptor.
        answer(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
        return true;
    }

private:
    std::vector<QStringList> _inhibits;
    std::vector<int> _readEnds;
};

// An upper limit, not a fixed pause: qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 5000;

class SleepInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "needs the private session bus of scripts/run-tests.sh";
    }

    // On the test world's session bus, with no system bus; lets go at once when stopped.
    std::unique_ptr<DbusSleepInhibitor> makeInhibitor(
        std::optional<QDBusConnection> systemBus = std::nullopt) {
        // value_or evaluates noBus() even when a system bus is given, so each inhibitor made here
        // also creates one unconnected connection.
        auto inhibitor = std::make_unique<DbusSleepInhibitor>(QDBusConnection::sessionBus(),
                                                              systemBus.value_or(noBus()));
        inhibitor->setReleaseDelay(0ms);
        return inhibitor;
    }

    static bool nothingOwns(const QString& service) {
        auto* bus = QDBusConnection::sessionBus().interface();
        // Being unowned is not enough: a service listed as activatable would be started by the bus
        // on the first call to it, and would then answer instead of being absent.
        return !bus->isServiceRegistered(service) &&
               !bus->activatableServiceNames().value().contains(service);
    }

    test::LogLines logLines;
};

TEST_F(SleepInhibitorTest, ThePortalIsAskedWhilePlayingAndItsRequestClosedOnStop) {
    FakePortal portal;
    FakeScreenSaver screenSaver;
    auto inhibitor = makeInhibitor();

    inhibitor->setPlaying(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return inhibitor->holder() == SleepGuard::portal; }, kWaitMs));
    ASSERT_EQ(portal.inhibits().size(), 1u);
    const FakePortal::Inhibit taken = portal.inhibits()[0];
    EXPECT_EQ(taken.window, "");
    EXPECT_EQ(taken.flags, 4u) << "suspend";
    EXPECT_EQ(taken.reason, "Playing music");
    EXPECT_EQ(logLines.countContaining("kept awake while music plays, through the desktop portal"),
              1)
        << logLines.joined();

    inhibitor->setPlaying(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.closed().empty(); }, kWaitMs));
    EXPECT_EQ(portal.closed(), std::vector<QString>{taken.handle});
    EXPECT_EQ(inhibitor->holder(), std::nullopt);
    EXPECT_EQ(logLines.countContaining("may suspend again"), 1);

    // Played again: asked anew.
    inhibitor->setPlaying(true);
    // The second request is recorded separately from the first, which shows that a closed request
    // is not reused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.inhibits().size() == 2u; }, kWaitMs));
    EXPECT_TRUE(screenSaver.inhibits().empty()) << "the portal answered: no fallback asked";
}

// Stopped and started while the portal takes its time: one request, and what is taken for a
// stop that came meanwhile is let go.
TEST_F(SleepInhibitorTest, AStopWhileThePortalIsAskedLetsGoOfWhatItGives) {
    FakePortal portal;
    portal.hold();
    auto inhibitor = makeInhibitor();
    inhibitor->setPlaying(true);
    // No event loop runs between these four calls, so the portal's reply cannot be processed among
    // them. The last one leaves playing off, and the single request has to end closed.
    inhibitor->setPlaying(false);
    inhibitor->setPlaying(true);
    inhibitor->setPlaying(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.inhibits().size() == 1u; }, kWaitMs));
    portal.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.closed().size() == 1u; }, kWaitMs));
    // Leaves time for a wrong second request to arrive; checking at once could pass too early.
    QTest::qWait(100);
    EXPECT_EQ(portal.inhibits().size(), 1u) << "one request at a time";
    EXPECT_EQ(portal.closed(), std::vector<QString>{portal.inhibits()[0].handle});
    EXPECT_EQ(inhibitor->holder(), std::nullopt);
}

// The pause between two tracks of a list does not let go and ask again.
TEST_F(SleepInhibitorTest, AShortStopKeepsTheRequestWithADelay) {
    FakePortal portal;
    auto inhibitor = makeInhibitor();
    inhibitor->setReleaseDelay(300ms);
    inhibitor->setPlaying(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inhibitor->holder().has_value(); }, kWaitMs));
    inhibitor->setPlaying(false);
    QTest::qWait(50);
    inhibitor->setPlaying(true);
    // The stop's 300 ms delay would run out about 250 ms into this wait, so a release that the
    // restart had not called off would show up as a Close.
    QTest::qWait(500);
    EXPECT_TRUE(portal.closed().empty());
    EXPECT_EQ(portal.inhibits().size(), 1u);

    inhibitor->setPlaying(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.closed().size() == 1u; }, kWaitMs));
}

TEST_F(SleepInhibitorTest, QuittingWhilePlayingLetsGo) {
    FakePortal portal;
    auto inhibitor = makeInhibitor();
    // Longer than kWaitMs, so the Close can arrive in time only if destruction lets go without
    // waiting for the delay.
    inhibitor->setReleaseDelay(10s);
    inhibitor->setPlaying(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inhibitor->holder().has_value(); }, kWaitMs));
    inhibitor.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.closed().size() == 1u; }, kWaitMs));
}

TEST_F(SleepInhibitorTest, WithoutThePortalTheScreenSaverIsAsked) {
    if (!nothingOwns(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        GTEST_SKIP() << "this bus has a desktop portal of its own";
    }
    FakeScreenSaver screenSaver;
    auto inhibitor = makeInhibitor();
    inhibitor->setPlaying(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return inhibitor->holder() == SleepGuard::screenSaver; }, kWaitMs));
    ASSERT_EQ(screenSaver.inhibits().size(), 1u);
    EXPECT_EQ(screenSaver.inhibits()[0], (QStringList{"Quorvi", "Playing music"}));

    inhibitor->setPlaying(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screenSaver.uninhibited().empty(); }, kWaitMs));
    EXPECT_EQ(screenSaver.uninhibited(), std::vector<uint>{77});
    EXPECT_EQ(logLines.countContaining("no portal"), 0) << logLines.joined();
}

// logind lives on the system bus, which a test cannot own names on; a second connection to the
// private session bus stands in for it.
TEST_F(SleepInhibitorTest, WithoutThePortalLogindsLockIsHeldAndClosedOnStop) {
    if (!nothingOwns(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        GTEST_SKIP() << "this bus has a desktop portal of its own";
    }
    FakeLogind logind;
    FakeScreenSaver screenSaver;
    // A connection apart from both the fake's and the shared session bus, passed in as the system
    // bus; the fake's name is reachable through it because all of them are on the same bus.
    const QDBusConnection standInSystemBus = privateConnection();
    auto inhibitor = makeInhibitor(standInSystemBus);
    inhibitor->setPlaying(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return inhibitor->holder() == SleepGuard::logind; }, kWaitMs));
    ASSERT_EQ(logind.inhibits().size(), 1u);
    EXPECT_EQ(logind.inhibits()[0],
              (QStringList{"sleep:idle", "Quorvi", "Playing music", "block"}));
    // Also proves that the inhibitor keeps its own descriptor open, since the fake has closed its
    // copy by now.
    EXPECT_FALSE(logind.allLetGo()) << "the lock is held while playing";

    inhibitor->setPlaying(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.allLetGo(); }, kWaitMs));
    EXPECT_TRUE(screenSaver.inhibits().empty());
    QDBusConnection::disconnectFromBus(standInSystemBus.name());
}

TEST_F(SleepInhibitorTest, WithNoServiceNothingWaitsAndOneLineIsLogged) {
    for (const char* service : {"org.freedesktop.portal.Desktop", "org.freedesktop.ScreenSaver"}) {
        if (!nothingOwns(QString::fromLatin1(service))) {
            GTEST_SKIP() << "this bus has " << service;
        }
    }
    auto inhibitor = makeInhibitor();
    QElapsedTimer clock;
    clock.start();
    inhibitor->setPlaying(true);
    // setPlaying() must return without waiting for services that are not there; the failure is
    // reported later, through the event loop.
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines.countContaining("Sleep:") == 1; }, kWaitMs));
    inhibitor->setPlaying(false);
    inhibitor->setPlaying(true);
    // Time for a repeated log line to appear: playing again with nobody to ask must not log a
    // second time.
    QTest::qWait(300);
    EXPECT_EQ(logLines.countContaining("Sleep:"), 1) << logLines.joined();
    EXPECT_EQ(logLines.countContaining("no portal, logind or screen saver"), 1);
    EXPECT_EQ(inhibitor->holder(), std::nullopt);
}

}  // namespace
}  // namespace quorvi
