// The signal side of the quit: what the walk through the real binary (quit_signals_test.sh)
// cannot time, a signal that comes while the start is still running.
#include <csignal>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/platform/QuitSignals.h"

namespace quorvi {
namespace {

void (*currentHandler(int number))(int) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler;
}

TEST(QuitSignals, OneThatCameBeforeTheEventLoopQuitsItAsSoonAsItRuns) {
    ASSERT_TRUE(QuitSignals::install());
    ASSERT_EQ(::raise(SIGTERM), 0);  // handled at once, with nobody reading yet
    EXPECT_TRUE(QuitSignals::received());
    {
        QuitSignals watching;
        bool quitByTheSignal = true;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [&] {
            quitByTheSignal = false;
            QCoreApplication::exit(1);
        });
        giveUp.start(10'000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(quitByTheSignal);
    }
    EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL) << "the default action is back with no watcher";
}

TEST(QuitSignals, OneIgnoredAtTheStartStaysIgnored) {
    ::signal(SIGHUP, SIG_IGN);  // as `nohup` starts a program
    ::signal(SIGINT, SIG_DFL);
    ASSERT_TRUE(QuitSignals::install());
    EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
    EXPECT_NE(currentHandler(SIGINT), SIG_DFL);
    EXPECT_NE(currentHandler(SIGINT), SIG_IGN);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

}  // namespace
}  // namespace quorvi
