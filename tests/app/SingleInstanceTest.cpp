/*
 * Checks that one running copy of the program holds a lock, listens on a Unix socket, and takes
 * over the address or activation token of a later start. The server works from the Qt event loop
 * of the test's own thread, so a sender that waits for its acknowledgement runs in another thread
 * or a forked process while the test pumps that loop. The order is lock first, then listen, then
 * handler; messages taken before there is a handler are kept for it. Further tests cover the
 * choice of a private folder, the reading of program arguments and the byte format of a message.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/platform/InstanceServer.h"
#include "app/platform/SingleInstance.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = InstanceMessage::Kind;

// Stem of the lock and socket file names, and also of the fallback folder, which adds a dash and
// the user id to it.
constexpr char kName[] = "com.zandel.quorvi.sandbox";

// Runs the event loop until the condition holds or the limit passes.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // The condition is tested before the clock, so one that already holds succeeds without
    // waiting, and one that comes true during the last wait still counts.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Handles pending events as well as sleeping; a plain sleep here would leave the server
        // unable to accept or answer anything.
        QTest::qWait(5);
    }
    return true;
}

// A forward from another thread while this one runs the primary's event loop.
bool forwardWhilePumping(const fs::path& socket, const InstanceMessage& message) {
    // Forwarding blocks until the acknowledgement, which the server can send only while this
    // thread's loop runs; called directly here, it would wait until its own limit. The lambda may
    // capture by reference because get() below joins it before the arguments go away.
    auto sent =
        std::async(std::launch::async, [&] { return forwardToPrimary(socket, message, 5s); });
    pumpUntil([&] { return sent.wait_for(0s) == std::future_status::ready; });
    return sent.get();
}

// The exit status of a forked child, running the event loop meanwhile.
int waitWhilePumping(pid_t child) {
    // Should the child never be reaped, status stays -1. Its low seven bits are then all set,
    // which WIFEXITED does not read as a normal exit, so the result is -1, the same as for a child
    // killed by a signal.
    int status = -1;
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop keeps turning; the
    // child's id comes back once, when it is reaped.
    pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20s);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kills a forked child that the test did not see to the end, so a failed assertion leaves no
// process behind.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        // Zero means the child is still running. One already reaped gives -1 here, so no signal is
        // sent to a process id that may since belong to another process. The second waitpid
        // collects the killed child so that it does not stay a zombie.
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// A peer that speaks raw bytes to the socket, to see what the server does with them.
class RawPeer {
public:
    explicit RawPeer(const fs::path& socket) {
        // Non-blocking, because answer() is polled on the very thread that runs the server; a
        // blocking recv would stop the server from ever replying.
        _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and at most size - 1 bytes are copied, so the path stays
        // null-terminated.
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        // Connecting succeeds as soon as the kernel queues the connection, before the server
        // accepts it. A test can therefore line up several peers without running the event loop.
        _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(_fd); }
    bool connected() const { return _connected; }
    // MSG_NOSIGNAL turns a write to a connection the server has already closed into an error
    // instead of a SIGPIPE that would end the test process.
    void send(const std::string& bytes) { ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // What the server did: answered the acknowledgement, or closed without one. Nothing while it
    // has done neither.
    enum class Answer { none, ack, closed };
    Answer answer() {
        char byte = 0;
        const ssize_t n = ::recv(_fd, &byte, 1, 0);
        // A byte other than the acknowledgement counts as closed, so a test that expects an
        // acknowledgement cannot pass on a stray reply.
        if (n == 1) {
            return byte == kInstanceAck ? Answer::ack : Answer::closed;
        }
        // An error other than "nothing to read yet" counts as closed too: a Unix socket closed
        // with unread data in it reports a reset rather than a plain end of stream.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return Answer::closed;
        }
        return Answer::none;
    }

private:
    int _fd = -1;
    bool _connected = false;
};

// Gives each test a fresh private folder with the paths in it, and a lock and server that stay
// idle until the test takes the primary's part. Members are destroyed in reverse order, so the
// server goes before the lock it listened under, and the folder goes last.
class PrimaryAndSecondary : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = instancePaths(kName, runtime.path().c_str());
        ASSERT_TRUE(found);
        paths = *found;
    }

    // Takes the lock and listens, collecting what is handed on.
    void becomePrimary() {
        lock = InstanceLock::acquire(paths.lock);
        ASSERT_TRUE(lock.isPrimary());
        // The lock must already be held here: listen() refuses a lock that is not primary.
        ASSERT_TRUE(server.listen(lock, paths.socket));
        server.setHandler([this](const InstanceMessage& m) { received.push_back(m); });
    }

    test::TempDir runtime;  // mode 0700, as mkdtemp makes it
    InstancePaths paths;
    InstanceLock lock;
    InstanceServer server;
    std::vector<InstanceMessage> received;
    test::LogLines logLines;
};

TEST_F(PrimaryAndSecondary, SecondStartsHandOverUrlAndActivationInOrder) {
    becomePrimary();
    struct stat socketStat {};
    ASSERT_EQ(::stat(paths.socket.c_str(), &socketStat), 0);
    EXPECT_TRUE(S_ISSOCK(socketStat.st_mode));
    // Masks the group and other bits: mode 0600 gives 0, while 0666 would give 066 and fail.
    EXPECT_EQ(socketStat.st_mode & 077, 0u) << "the socket must be this user's only";

    // Two real second starts, one after the other, in their own processes.
    const InstanceMessage url{Kind::url, "com.zandel.quorvi.sandbox://#access_token=a&user_id=1"};
    const InstanceMessage activate{Kind::activate, "token-from-the-launcher"};
    for (const auto& message : {url, activate}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves through _exit so that destructors copied by the fork do not run;
            // otherwise the child's copy of the fixture would clean up the folder the parent is
            // still using.
            InstanceStart start = claimOrForward(paths, message, 5s);
            ::_exit(start.role == InstanceStart::Role::forwarded ? 0 : 1);
        }
        ChildGuard guard{child};
        EXPECT_EQ(waitWhilePumping(child), 0) << "the second start must exit 0";
    }
    // The child exits once its message is acknowledged, which may be before the handler has been
    // given it, so delivery is waited for separately.
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<InstanceMessage>{url, activate}));
}

TEST_F(PrimaryAndSecondary, MessagesWaitForTheHandlerAndArriveInOrder) {
    lock = InstanceLock::acquire(paths.lock);
    ASSERT_TRUE(server.listen(lock, paths.socket));
    const InstanceMessage own{Kind::url, "com.zandel.quorvi.sandbox://?token=first"};
    const InstanceMessage forwarded{Kind::url, "com.zandel.quorvi.sandbox://?token=second"};
    // Queues the primary's own message ahead of the forwarded one, which must then come out second
    // although neither has a handler yet.
    server.enqueue(own);
    ASSERT_TRUE(forwardWhilePumping(paths.socket, forwarded)) << "taken even with no handler yet";
    QTest::qWait(20);

    server.setHandler([this](const InstanceMessage& m) { received.push_back(m); });
    EXPECT_TRUE(received.empty()) << "delivered from a posted call, not inside setHandler";
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<InstanceMessage>{own, forwarded}));

    // A message at the largest allowed size still goes through whole.
    const InstanceMessage large{Kind::url, std::string(kMaxInstanceText, 'x')};
    ASSERT_TRUE(forwardWhilePumping(paths.socket, large));
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received.back(), large);
}

TEST_F(PrimaryAndSecondary, KilledPrimaryDoesNotStopTheNextStart) {
    // A primary in another process: holds the lock, listens, never answers; then killed.
    int ready[2];
    // The pipe lets the child report that it is listening, so the parent does not try the lock or
    // the socket too early.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock held = InstanceLock::acquire(paths.lock);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, paths.socket.c_str(), sizeof address.sun_path - 1);
        const bool listening =
            held.isPrimary() &&
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 4) == 0;
        const char status = listening ? '1' : '0';
        (void)!::write(ready[1], &status, 1);
        // Keeps the lock and the listening socket open without ever accepting, until the parent
        // kills the process.
        for (;;) {
            ::pause();
        }
    }
    ChildGuard guard{child};
    ::close(ready[1]);
    char status = 0;
    // The parent has closed its own write end, so if the child dies before reporting, read returns
    // 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(status, '1');

    EXPECT_EQ(InstanceLock::acquire(paths.lock).outcome(), InstanceLock::Outcome::secondary);
    // The connection itself succeeds, since the kernel queues it in the child's backlog of 4; what
    // runs out is the 300 ms wait for an acknowledgement.
    EXPECT_FALSE(forwardToPrimary(paths.socket, {Kind::activate, ""}, 300ms))
        << "a primary that never acknowledges has not taken the message";
    InstanceLock notHeld = InstanceLock::acquire(paths.lock);
    EXPECT_FALSE(server.listen(notHeld, paths.socket)) << "only the lock holder may listen";
    EXPECT_TRUE(fs::exists(paths.socket)) << "nor remove the holder's socket";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(fs::exists(paths.socket)) << "the killed primary leaves its socket behind";

    // Must succeed although the socket's path is still taken: the dead process no longer holds the
    // lock, and a bare bind() on an existing path would fail.
    becomePrimary();
    const InstanceMessage url{Kind::url, "com.zandel.quorvi.sandbox://#access_token=b"};
    ASSERT_TRUE(forwardWhilePumping(paths.socket, url));
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front(), url);
}

TEST_F(PrimaryAndSecondary, BadPeersAreDroppedWithoutHoldingUpOthers) {
    // Kept short so that the two peers that never complete a message are dropped well within the
    // default 10 s of pumpUntil.
    server.setReadTimeout(300ms);
    becomePrimary();

    RawPeer silent(paths.socket);
    RawPeer garbage(paths.socket);
    RawPeer oversized(paths.socket);
    RawPeer halfFrame(paths.socket);
    ASSERT_TRUE(silent.connected() && garbage.connected() && oversized.connected() &&
                halfFrame.connected());
    garbage.send("GET / HTTP/1.0\r\n\r\n");
    // A valid frame with a text of one byte; only its length field is then altered, so that the
    // claimed size is the reason for the refusal.
    std::string tooLong = encodeInstanceFrame({Kind::url, "x"});
    tooLong[4] = '\x7f';  // claims a text of about 2 GiB
    oversized.send(tooLong);
    // Twelve bytes end well before the frame's text does, yet nothing in them is wrong, so this
    // peer has to run into the read timeout and not be refused as malformed.
    halfFrame.send(
        encodeInstanceFrame({Kind::url, "com.zandel.quorvi.sandbox://lost"}).substr(0, 12));

    // A well-behaved second start is served while those are still connected.
    const InstanceMessage url{Kind::url, "com.zandel.quorvi.sandbox://#access_token=c"};
    ASSERT_TRUE(forwardWhilePumping(paths.socket, url));

    // The first two are closed for what they sent and the last two for what they did not send,
    // which accounts for the two log lines of each kind counted below.
    for (RawPeer* peer : {&garbage, &oversized, &silent, &halfFrame}) {
        RawPeer::Answer answer = RawPeer::Answer::none;
        ASSERT_TRUE(pumpUntil([&] { return (answer = peer->answer()) != RawPeer::Answer::none; }));
        EXPECT_EQ(answer, RawPeer::Answer::closed);
    }
    ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
    // Leaves time for a message wrongly taken from a bad peer to turn up before the list is
    // compared.
    QTest::qWait(20);
    EXPECT_EQ(received, (std::vector<InstanceMessage>{url}));
    EXPECT_EQ(logLines.count("Single instance: dropped a malformed message"), 2);
    EXPECT_EQ(logLines.count("Single instance: dropped a connection that sent no message in time"),
              2);
}

TEST_F(PrimaryAndSecondary, SecondStartGetsThroughIdleConnectionsWithoutFloodingTheLog) {
    server.setReadTimeout(300ms);
    becomePrimary();
    // Far more idle connections than the server keeps waiting, all made before it accepts any.
    std::vector<std::unique_ptr<RawPeer>> idle;
    // No events are handled inside this loop, so the connections pile up in the kernel's queue and
    // the server meets them all at once.
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<RawPeer>(paths.socket));
        ASSERT_TRUE(idle.back()->connected());
    }
    const InstanceMessage url{Kind::url, "com.zandel.quorvi.sandbox://#access_token=d&state=s"};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // This start stands in the queue behind the fifty idle connections, and has 5 s to get its
        // message acknowledged.
        InstanceStart start = claimOrForward(paths, url, 5s);
        ::_exit(start.role == InstanceStart::Role::forwarded ? 0 : 1);
    }
    ChildGuard guard{child};
    EXPECT_EQ(waitWhilePumping(child), 0) << "the second start must get through";

    // More keep coming after it; the server keeps answering.
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<RawPeer>(paths.socket));
    }
    const InstanceMessage activate{Kind::activate, "token"};
    ASSERT_TRUE(forwardWhilePumping(paths.socket, activate));
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
    QTest::qWait(20);
    EXPECT_EQ(received, (std::vector<InstanceMessage>{url, activate}));
    // The idle ones kept past the limit time out meanwhile: still the one line.
    QTest::qWait(500);
    // The 500 ms wait outlasts the 300 ms read timeout, so a separate line for each timed-out
    // connection would show up in this count.
    EXPECT_EQ(logLines.countContaining("Single instance"), 1) << logLines.joined();
    EXPECT_EQ(logLines.countContaining("connections waiting"), 1) << logLines.joined();
}

// Plays the primary with a bare socket, to control exactly when a connection is dropped and when
// it is answered. No event loop is needed, because the listener runs in a thread of its own and
// forwardToPrimary can block this one.
TEST(ForwardToPrimary, TriesAgainWhenLetGoWithoutAnAcknowledgement) {
    test::TempDir runtime;
    const fs::path socketPath = runtime.path() / "busy.socket";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    // A primary that reads the first two connections' messages and closes them unanswered, as a
    // busy one does, then acknowledges the third.
    auto primary = std::async(std::launch::async, [listening] {
        int connections = 0;
        for (; connections < 3; ++connections) {
            pollfd waiting{listening, POLLIN, 0};
            // Gives up after 5 s without a connection, so a sender that stops trying makes the
            // count fall short of 3 instead of leaving accept() blocked for good.
            if (::poll(&waiting, 1, 5000) != 1) {
                break;
            }
            const int fd = ::accept(listening, nullptr, nullptr);
            char buffer[256];
            (void)!::read(fd, buffer, sizeof buffer);
            // The count starts at 0, so 2 is the third connection.
            if (connections == 2) {
                (void)!::write(fd, &kInstanceAck, 1);
            }
            ::close(fd);
        }
        return connections;
    });
    EXPECT_TRUE(forwardToPrimary(socketPath, {Kind::url, "com.zandel.quorvi.sandbox://#x"}, 5s));
    EXPECT_EQ(primary.get(), 3);
    ::close(listening);
}

TEST_F(PrimaryAndSecondary, AnAddressSentAgainSoonIsHandedOnOnce) {
    server.setRepeatWindow(2s);
    becomePrimary();
    const InstanceMessage signIn{Kind::url, "com.zandel.quorvi.sandbox://#access_token=e&state=s"};
    const InstanceMessage other{Kind::url, "com.zandel.quorvi.sandbox://#access_token=f&state=t"};
    const InstanceMessage activate{Kind::activate, ""};
    // Every one acknowledged, so that no sender tries again; repeats of an address not handed on.
    for (const auto& message : {signIn, signIn, other, activate, activate, signIn}) {
        ASSERT_TRUE(forwardWhilePumping(paths.socket, message))
            << ::testing::PrintToString(message);
    }
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 4; }));
    QTest::qWait(20);
    EXPECT_EQ(received, (std::vector<InstanceMessage>{signIn, other, activate, activate}));
    EXPECT_EQ(logLines.countContaining("came again; taken once"), 1) << "logged once per address";
    EXPECT_EQ(logLines.countContaining("access_token"), 0) << "the address is not logged";

    // Past the window the same address is a new one.
    QTest::qWait(2100);
    ASSERT_TRUE(forwardWhilePumping(paths.socket, signIn));
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 5; }));
    EXPECT_EQ(received.back(), signIn);
}

TEST_F(PrimaryAndSecondary, PeerOfAnotherUserIsDropped) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // Folder and socket opened to everyone, so that only the server's own check stands between
    // another user and the primary.
    becomePrimary();
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(paths.socket.c_str(), 0666), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because once the user id is given up the process may no
        // longer change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        // Connects only after the change of user, since the credentials a Unix socket reports for
        // its peer are those held at connect time.
        RawPeer stranger(paths.socket);
        if (!stranger.connected()) {
            ::_exit(2);
        }
        stranger.send(encodeInstanceFrame({Kind::url, "com.zandel.quorvi.sandbox://#forged"}));
        // At most 1000 polls 10 ms apart, about 10 s, which ends before the 20 s that the parent
        // waits. Exit status 4 then means no answer at all, and 3 that the user could not be
        // changed.
        for (int i = 0; i < 1000; ++i) {
            switch (stranger.answer()) {
                case RawPeer::Answer::ack:
                    ::_exit(1);
                case RawPeer::Answer::closed:
                    ::_exit(0);
                case RawPeer::Answer::none:
                    ::usleep(10000);
            }
        }
        ::_exit(4);
    }
    ChildGuard guard{child};
    EXPECT_EQ(waitWhilePumping(child), 0) << "1: acknowledged, 2: could not connect";
    QTest::qWait(20);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(logLines.count("Single instance: dropped a connection from user 65534"), 1);
}

TEST(SingleInstanceStart, RunsAloneWithoutARuntimeFolder) {
    test::LogLines logLines;
    // With no paths there is neither a lock to take nor a primary to reach, so the start goes on
    // alone and says so in the log.
    InstanceStart start = claimOrForward(std::nullopt, {Kind::activate, ""}, 100ms);
    EXPECT_EQ(start.role, InstanceStart::Role::alone);
    EXPECT_EQ(logLines.countContaining("running without a single-instance check"), 1);
}

// Where the lock and socket go, and which folders are refused.
TEST(InstancePaths, UsePrivateFoldersOnly) {
    // One arrangement of the two folders: prepare() changes them before the paths are asked for,
    // and the flags say whether paths come back and from which folder.
    struct Case {
        const char* name;
        std::function<void(const fs::path& runtime, const fs::path& fallback)> prepare;
        bool useRuntime;  // else the fallback under the temporary root, or nothing
        bool usable;
    };
    const bool root = ::getuid() == 0;
    const Case cases[] = {
        {"runtime folder of ours, mode 0700", [](auto&, auto&) {}, true, true},
        {"runtime folder open to others: fallback created",
         [](auto& runtime, auto&) { ::chmod(runtime.c_str(), 0755); }, false, true},
        {"fallback already there and private",
         [](auto& runtime, auto& fallback) {
             ::chmod(runtime.c_str(), 0755);
             ::mkdir(fallback.c_str(), 0700);
         },
         false, true},
        {"fallback open to others",
         [](auto& runtime, auto& fallback) {
             ::chmod(runtime.c_str(), 0755);
             ::mkdir(fallback.c_str(), 0700);
             ::chmod(fallback.c_str(), 0770);
         },
         false, false},
        {"fallback is a symbolic link to a private folder",
         [](auto& runtime, auto& fallback) {
             ::chmod(runtime.c_str(), 0755);
             // The target is itself private and ours, so the link is the only reason left to
             // refuse the fallback.
             const fs::path target = fallback.parent_path() / "target";
             ::mkdir(target.c_str(), 0700);
             fs::create_symlink(target, fallback);
         },
         false, false},
        {"fallback is a file",
         [](auto& runtime, auto& fallback) {
             ::chmod(runtime.c_str(), 0755);
             ::close(::open(fallback.c_str(), O_CREAT | O_WRONLY, 0600));
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir runtime;
        test::TempDir tmpRoot;
        // The fallback's name carries the user id, for example a suffix of -1000 for user 1000, so
        // users sharing one temporary root get different folders.
        const fs::path fallback =
            tmpRoot.path() / (std::string(kName) + "-" + std::to_string(::getuid()));
        c.prepare(runtime.path(), fallback);
        const auto paths = instancePaths(kName, runtime.path().c_str(), tmpRoot.path());
        ASSERT_EQ(paths.has_value(), c.usable);
        if (!paths) {
            continue;
        }
        EXPECT_EQ(paths->folder, c.useRuntime ? runtime.path() : fallback);
        EXPECT_EQ(paths->lock, paths->folder / "com.zandel.quorvi.sandbox.lock");
        EXPECT_EQ(paths->socket, paths->folder / "com.zandel.quorvi.sandbox.socket");
        struct stat st {};
        // lstat looks at the folder entry itself, so a symbolic link would show its own mode and
        // not that of its target.
        ASSERT_EQ(::lstat(paths->folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // Without XDG_RUNTIME_DIR the fallback is used.
    test::TempDir tmpRoot;
    const auto unset = instancePaths(kName, nullptr, tmpRoot.path());
    ASSERT_TRUE(unset);
    EXPECT_EQ(unset->folder.parent_path(), tmpRoot.path());

    // The two variants never share a lock or a socket.
    test::TempDir runtime;
    // Both names are given the same runtime folder, so the paths can differ only through the file
    // names.
    const auto real = instancePaths("com.zandel.quorvi", runtime.path().c_str());
    const auto demo = instancePaths(kName, runtime.path().c_str());
    ASSERT_TRUE(real && demo);
    EXPECT_NE(real->lock, demo->lock);
    EXPECT_NE(real->socket, demo->socket);

    if (!root) {
        return;  // only root can give a folder to another user
    }
    test::TempDir foreign;
    const fs::path theirs =
        foreign.path() / (std::string(kName) + "-" + std::to_string(::getuid()));
    ::mkdir(theirs.c_str(), 0700);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(instancePaths(kName, nullptr, foreign.path())) << "a folder of another user";
    ASSERT_EQ(::chown(runtime.path().c_str(), 65534, 65534), 0);
    // The temporary root is the one used for the unset case above, so the fallback already exists
    // there and is taken again.
    const auto notOurRuntime = instancePaths(kName, runtime.path().c_str(), tmpRoot.path());
    ASSERT_TRUE(notOurRuntime);
    EXPECT_NE(notOurRuntime->folder, runtime.path()) << "a runtime folder of another user";
}

TEST(InstanceMessages, ComeFromTheFirstUrlArgumentElseActivate) {
    struct Case {
        std::vector<const char*> arguments;  // after the program name
        InstanceMessage expected;
    };
    const Case cases[] = {
        {{}, {Kind::activate, "tok"}},
        {{"com.zandel.quorvi://#access_token=x"},
         {Kind::url, "com.zandel.quorvi://#access_token=x"}},
        {{"--verbose", "com.zandel.quorvi://?token=t", "https://b"},
         {Kind::url, "com.zandel.quorvi://?token=t"}},
        {{"notes.txt"}, {Kind::activate, "tok"}},
    };
    for (const Case& c : cases) {
        // The program name comes first, as in a real argv, so the third case passes a count of 4
        // for its three arguments. "tok" is the text of the message only when no argument is taken
        // as an address.
        std::vector<const char*> argv{"quorvi"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(messageFromArguments(static_cast<int>(argv.size()), argv.data(), "tok"),
                  c.expected)
            << argv.size() - 1 << " arguments";
    }
}

TEST(InstanceMessages, ActivationTokenPrefersWayland) {
    ::setenv("DESKTOP_STARTUP_ID", "x11-id", 1);
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(activationToken(), "x11-id");
    ::setenv("XDG_ACTIVATION_TOKEN", "wayland-token", 1);
    // Both variables are set at this point, so this shows which one wins and not merely that the
    // second is read.
    EXPECT_EQ(activationToken(), "wayland-token");
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    ::unsetenv("DESKTOP_STARTUP_ID");
    EXPECT_EQ(activationToken(), "");
}

TEST(InstanceFrames, DecodeWhatIsSentAndRefuseAnythingElse) {
    for (const InstanceMessage& m :
         {InstanceMessage{Kind::url, "com.zandel.quorvi://#a=1"},
          InstanceMessage{Kind::activate, ""},
          InstanceMessage{Kind::url, std::string(kMaxInstanceText, 'u')}}) {
        const std::string frame = encodeInstanceFrame(m);
        // The extra bytes must be left alone: used has to equal the frame's own length, so a
        // reader knows where the next data begins.
        const DecodedFrame whole = decodeInstanceFrame(frame + "trailing");
        ASSERT_EQ(whole.state, DecodedFrame::State::complete);
        EXPECT_EQ(whole.message, m);
        EXPECT_EQ(whole.used, frame.size());
        // A cut at any of these points, even at 0 bytes, must mean "wait for more" and not
        // "invalid"; otherwise a frame arriving in pieces would be refused.
        for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{7}, frame.size() - 1}) {
            if (cut < frame.size()) {
                EXPECT_EQ(decodeInstanceFrame(frame.substr(0, cut)).state,
                          DecodedFrame::State::incomplete)
                    << "prefix of " << cut << " bytes";
            }
        }
    }
    std::string unknownKind = encodeInstanceFrame({Kind::url, "x"});
    unknownKind[3] = 'Z';
    std::string overLimit = encodeInstanceFrame({Kind::url, ""});
    // Bytes 4 to 7 hold the length, highest byte first, so setting bytes 5 and 7 to 1 makes
    // 0x00010001, which is 65537. No text follows, so the refusal has to come from the header
    // alone.
    overLimit[5] = '\x01';  // 65536 + 1 bytes
    overLimit[7] = '\x01';
    // Each of these is short, yet must be refused at once and not waited on: "QX" fails by its
    // second byte, and the four-byte prefix fails on its kind before any length has arrived.
    for (const std::string& bad :
         {std::string("GET /"), std::string("QX"), unknownKind.substr(0, 4), overLimit}) {
        EXPECT_EQ(decodeInstanceFrame(bad).state, DecodedFrame::State::invalid) << bad;
    }
}

}  // namespace
}  // namespace quorvi
