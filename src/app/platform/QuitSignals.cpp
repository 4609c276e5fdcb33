#include "app/platform/QuitSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>

#include "base/Log.h"

namespace quorvi {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is read by the event loop, [1] written by the handler. Made once and kept for the process.
int signalPair[2] = {-1, -1};
volatile std::sig_atomic_t signalCame = 0;
// Which of kQuitSignals are caught here: one ignored when the process started stays ignored.
bool caught[std::size(kQuitSignals)] = {};

// Only what is safe in a signal handler: a flag and a write. The write end does not block, so a
// burst of signals with nobody reading cannot hang the thread it lands on.
void onQuitSignal(int number) {
    const int savedErrno = errno;
    signalCame = number;
    const char byte = static_cast<char>(number);
    (void)!::write(signalPair[1], &byte, 1);
    errno = savedErrno;
}

void setAction(int number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

}  // namespace

bool QuitSignals::install() {
    if (signalPair[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPair) != 0) {
        log(std::string("Quit signals not caught: ") + std::strerror(errno));
        signalPair[0] = signalPair[1] = -1;
        return false;
    }
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        // Started with `nohup` (or in the background of a shell script, for SIGINT): the one
        // who started us asked for that signal to be ignored.
        struct sigaction current {};
        if (::sigaction(kQuitSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        // SA_RESTART: the other threads' calls go on undisturbed. SA_RESETHAND: the same signal
        // again ends the process at once.
        setAction(kQuitSignals[i], onQuitSignal, SA_RESTART | SA_RESETHAND);
        caught[i] = true;
    }
    return true;
}

bool QuitSignals::received() {
    return signalCame != 0;
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (signalPair[0] < 0) {
        return;
    }
    // A byte already waiting (a signal during the start) makes the notifier fire as soon as the
    // event loop runs.
    _notifier = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
}

QuitSignals::~QuitSignals() {
    if (!_notifier) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        if (caught[i]) {
            setAction(kQuitSignals[i], SIG_DFL, 0);
            caught[i] = false;
        }
    }
}

void QuitSignals::readSignals() {
    char bytes[16];
    ssize_t got = 0;
    int last = 0;
    while ((got = ::read(signalPair[0], bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            last = static_cast<unsigned char>(bytes[got - 1]);
        }
    }
    if (last != 0) {
        const char* name = ::sigabbrev_np(last);
        log("Quitting on SIG" + (name ? std::string(name) : std::to_string(last)));
    }
    QCoreApplication::quit();
}

}  // namespace quorvi
