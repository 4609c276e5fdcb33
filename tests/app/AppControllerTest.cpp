/*
 * Runs the real controller and main window against a local sandbox server and checks start-up, the
 * sign-in gate and the routing of addresses that come back through the app's scheme. A test calls
 * start() for a window already loaded, or makeApp() when something must be arranged before the
 * window is shown. What happened is read back from the fixture: which widgets show, the requests
 * the sandbox recorded, the pages the browser was asked for and the log lines. Answers arrive
 * through the event loop, so checks on their effects come after waitForAnswers() or settle(). Log
 * lines are matched by their exact text, odd spellings such as "Logut" included, so rewording one
 * in the app breaks tests here.
 */
#include <httplib.h>

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <ostream>

#include "AppFixture.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "vk/vkAPI.h"

namespace quorvi::test {
namespace {

using Start = AppFixture;

TEST_F(Start, WithoutATokenShowsTheGateWithMenusOffAndThePlayerPaused) {
    start();
    EXPECT_TRUE(gateShown());
    // menusEnabled() is absent when the items disagree, and an absent value equals neither true
    // nor false, so this also fails if just some of the items were turned off.
    EXPECT_EQ(menusEnabled(), false);
    // Quit stays in reach: Linux has no application menu to hold it.
    EXPECT_TRUE(window->menus().quitItem->isEnabled());
    EXPECT_EQ(controller->PC().player().rate(), 0.0);
    EXPECT_EQ(o().tableview->numberOfRows(), 0);
    // The list was asked for and failed without a message; the sign-out said so.
    EXPECT_EQ(requestsTo("/method/audio.get"), 1);
    EXPECT_EQ(logged.count("DidBecomeMain"), 1);
    // At least one, not exactly one: without a token more than one step of the start-up may sign
    // out, and each vkAPI::logout() writes this line.
    EXPECT_GE(logged.count("Logut"), 1);
    EXPECT_EQ(schemeRegistrations, 1);
    // The gate needs room.
    EXPECT_GE(window->width(), AppController::kGateMinimumSize.width());
    EXPECT_GE(window->height(), AppController::kGateMinimumSize.height());
}

// The counts taken after start() are baselines. What belongs to every activation must go up by one
// after the window loses and regains activation, and what is done once must stay where it was.
TEST_F(Start, RunsTheOneTimeStepsOnceAndTheRestAtEveryActivation) {
    start();
    const long listRequests = requestsTo("/method/audio.get");
    const long signOuts = logged.count("Logut");

    // The deactivation has to come first: an activation counts only after the window has stopped
    // being main, as the last part of this test shows.
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &deactivate);
    QApplication::sendEvent(window.get(), &activate);
    settle();

    EXPECT_EQ(logged.count("DidBecomeMain"), 2);
    EXPECT_EQ(requestsTo("/method/audio.get"), listRequests);  // no reload
    EXPECT_EQ(logged.count("Logut"), signOuts + 1);            // no token: signed out again
    EXPECT_EQ(schemeRegistrations, 1);
    EXPECT_EQ(logged.count("Media key monitoring disabled"), 1);
    EXPECT_EQ(o().windowMenu->findChildren<QAction*>("windowsItem").size(), 1);
    EXPECT_TRUE(gateShown());

    // Activated again while still main: nothing runs.
    QApplication::sendEvent(window.get(), &activate);
    settle();
    EXPECT_EQ(logged.count("DidBecomeMain"), 2);
}

// The token and user id go into the settings before start(), since the controller decides between
// gate and content while starting up. The sandbox issues the token, so its list request is
// answered and no sign-out follows.
TEST_F(Start, AStoredTokenLoadsTheListAndKeepsTheContent) {
    settings->settings()->setToken(sandbox.state().issueVkToken());
    settings->settings()->setUser_id(100500);
    settings->saveSettings();
    start();
    EXPECT_TRUE(contentShown());
    EXPECT_EQ(menusEnabled(), true);
    EXPECT_EQ(logged.count("Logut"), 0);
    EXPECT_EQ(requestsTo("/method/audio.get"), 1);
    EXPECT_EQ(logged.countContaining("Main playlist: "), 1);
}

// What the window showed, and what had been asked of the sandbox, when its first frame was painted.
class FirstFrame : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed. The test keeps this object as
    // a local while the fixture owns the window, so the filter is gone before the window is.
    FirstFrame(QWidget* window, std::function<void()> note) : _note(std::move(note)) {
        window->installEventFilter(this);
    }
    // A filter sees the paint event before the window does, so the note records the state the
    // first frame is about to be drawn from. The flag is set before the note is called, so a paint
    // arriving meanwhile is not noted again.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            _note();
        }
        // False passes the event on; true would swallow it and the window would not be painted or
        // get its other events.
        return false;
    }
    bool painted = false;

private:
    std::function<void()> _note;
};

struct FirstFrameCase {
    const char* name;
    bool tokenStored;
    bool gateInTheFirstFrame;
    long listRequestsBeforeIt;
};

// GoogleTest finds this by argument type and prints the case's name in failure messages instead of
// the bytes of the struct.
void PrintTo(const FirstFrameCase& c, std::ostream* out) {
    *out << c.name;
}

class StartFrame : public AppFixture, public ::testing::WithParamInterface<FirstFrameCase> {};

// The first frame is already the one the stored token decides: the gate without a token, the
// content with one, painted before the list is asked for either way.
TEST_P(StartFrame, TheFirstFrameIsTheDecidedOne) {
    if (GetParam().tokenStored) {
        settings->settings()->setToken(sandbox.state().issueVkToken());
        settings->settings()->setUser_id(100500);
        settings->saveSettings();
    }
    // Not start(): the filter has to be in place before the window is shown, or the first paint
    // would be missed.
    makeApp();
    bool gate = false;
    // A count is never negative, so -1 cannot pass for the expected 0 if the note was not called.
    long listRequests = -1;
    FirstFrame frame(window.get(), [&] {
        gate = gateShown();
        listRequests = requestsTo("/method/audio.get");
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isInitialLoadingFinish(); }, 10000));
    waitForAnswers();
    ASSERT_TRUE(frame.painted);
    EXPECT_EQ(gate, GetParam().gateInTheFirstFrame);
    EXPECT_EQ(listRequests, GetParam().listRequestsBeforeIt);
    // The gate is checked again once the answers are in: loading the list must not change what the
    // first frame showed. The request count has by now gone from 0 to 1 in both cases.
    EXPECT_EQ(gateShown(), !GetParam().tokenStored);
    EXPECT_EQ(requestsTo("/method/audio.get"), 1);
    EXPECT_EQ(logged.count("DidBecomeMain"), 1);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartFrame,
                         ::testing::Values(FirstFrameCase{"SignedOut", false, true, 0},
                                           FirstFrameCase{"SignedIn", true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// With updates disabled Qt sends the window no paint events, so a start-up that waited for the
// first frame alone would hang here. The list must load within the time limit all the same.
TEST_F(Start, AWindowThatIsNeverPaintedStillStartsUp) {
    settings->settings()->setToken(sandbox.state().issueVkToken());
    settings->settings()->setUser_id(100500);
    settings->saveSettings();
    makeApp();
    // Shown as far as the controller can tell, but no frame ever comes.
    window->setUpdatesEnabled(false);
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->isInitialLoadingFinish(); }, 5000));
    waitForAnswers();
    EXPECT_EQ(logged.countContaining("Main playlist: "), 1);
}

// The action is a plain function pointer, so the lambdas given in the cases must capture nothing;
// they get the window as their argument.
struct SignOfAPlayCase {
    const char* name;
    void (*give)(MainWindow& window);
};

void PrintTo(const SignOfAPlayCase& c, std::ostream* out) {
    *out << c.name;
}

class SignOfAPlay : public AppFixture, public ::testing::WithParamInterface<SignOfAPlayCase> {};

TEST_P(SignOfAPlay, MakesTheMediaPlayerThatAStartAloneDoesNotMake) {
    settings->settings()->setToken(sandbox.state().issueVkToken());
    settings->settings()->setUser_id(100500);
    settings->saveSettings();
    start();
    // A cast to a reference throws when the type does not match, so the test fails at once if the
    // fixture ever hands the controller some other engine.
    auto& engine = dynamic_cast<DeferredEngine&>(controller->PC().player());
    // Shown under a pointer that has not moved.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(window.get(), &enter);
    settle();
    // Neither the start-up with a loaded list nor the pointer entering the window may have made
    // the player. Without this check the wait below could pass for an engine that was there
    // already.
    EXPECT_FALSE(engine.made());

    GetParam().give(*window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.made(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Signs, SignOfAPlay,
    ::testing::Values(SignOfAPlayCase{"PointerMovesOverTheWindow",
                                      [](MainWindow& w) { QTest::mouseMove(&w, QPoint(40, 40)); }},
                      SignOfAPlayCase{
                          "KeyPressed",
                          [](MainWindow& w) { QTest::keyClick(w.windowHandle(), Qt::Key_Shift); }},
                      SignOfAPlayCase{"TrayMenuOpens",
                                      [](MainWindow& w) {
                                          // popup() returns at once, where exec() would block the
                                          // test until the menu closed. Opening the menu is the
                                          // sign being tested, so it can be hidden again straight
                                          // away.
                                          w.menus().statusMenu->popup(QPoint(10, 10));
                                          w.menus().statusMenu->hide();
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Start, ClosingTheWindowKeepsTheAppAndReopeningRerunsTheEveryTimeSteps) {
    start();
    window->close();
    settle();
    EXPECT_FALSE(window->isVisible());
    controller->makeKeyAndMainWindow();
    // start() accounts for the first "DidBecomeMain" and reopening must add the second. The window
    // becomes main through queued events, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged.count("DidBecomeMain") == 2; }, 5000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(gateShown());
}

struct GateFrameCase {
    const char* name;
    QSize before;
    QSize after;
};

void PrintTo(const GateFrameCase& c, std::ostream* out) {
    *out << c.name;
}

class GateFrame : public AppFixture, public ::testing::WithParamInterface<GateFrameCase> {};

// If either side is below the minimum, the window takes the minimum for both: 500 by 300 becomes
// 223 by 343, so the width shrinks although it was large enough. 500 by 600 meets both limits and
// stays as it is.
TEST_P(GateFrame, GrowsTooSmallAWindowToTheMinimumAtTheSameTopLeft) {
    makeApp();
    const QPoint topLeft(120, 90);
    window->setGeometry(QRect(topLeft, GetParam().before));
    controller->authorizationVK(true);
    EXPECT_EQ(window->geometry(), QRect(topLeft, GetParam().after));
    // The window is not shown in this test, so isVisible() would be false for everything in it.
    // isVisibleTo() asks whether the view would show if the window did.
    EXPECT_TRUE(o().lockView->isVisibleTo(window.get()));

    // Removing the gate leaves the frame alone and shows the content again.
    controller->authorizationVK(false);
    EXPECT_EQ(window->geometry(), QRect(topLeft, GetParam().after));
    EXPECT_FALSE(o().lockView->isVisibleTo(window.get()));
    EXPECT_TRUE(o().tableview->isVisibleTo(window.get()));
}

INSTANTIATE_TEST_SUITE_P(Frames, GateFrame,
                         ::testing::Values(GateFrameCase{"Narrow", {200, 300}, {223, 343}},
                                           GateFrameCase{"Short", {500, 300}, {223, 343}},
                                           GateFrameCase{"Roomy", {500, 600}, {500, 600}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Encoding works on bytes, not characters: one letter that takes two bytes in UTF-8 becomes two
// escapes. The apostrophe is escaped too, and a space becomes %20, not a plus sign.
TEST(URLEncodedString, KeepsTheUnreservedAndEncodesEveryOtherByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a b", "a%20b"},
        {"\xC3\x84", "%C3%84"},  // Ä
        {"AZaz09-._~", "AZaz09-._~"},
        {"Guns N' Roses/&=?", "Guns%20N%27%20Roses%2F%26%3D%3F"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(AppController::URLEncodedString(in), out) << in;
    }
}

using SignIn = AppFixture;

// Walks the whole round trip: the button opens the authorisation page, signInFragment() fetches
// that page from the sandbox and takes the part after the # of its redirect, and openURL() hands
// it back as the browser would. The fragment carries the state made for this sign-in, without
// which vkAPI::acceptSignIn() would refuse it.
TEST_F(SignIn, TheGatesButtonLeadsBackThroughTheSchemeSignedIn) {
    start();
    ASSERT_TRUE(gateShown());
    auto* login = o().lockView->findChild<QAbstractButton*>("loginButton");
    ASSERT_NE(login, nullptr);
    QTest::mouseClick(login, Qt::LeftButton);
    ASSERT_EQ(browser->opened().size(), 1u);
    const std::string fragment = signInFragment(browser->opened().front());
    ASSERT_NE(fragment.find("access_token="), std::string::npos) << fragment;

    controller->openURL(std::string(kScheme) + "://" + fragment);
    waitForAnswers();

    EXPECT_TRUE(contentShown());
    EXPECT_EQ(menusEnabled(), true);
    EXPECT_EQ(logged.count("Finish auth vk"), 1);
    const auto list = lastRequestTo("/method/audio.get");
    ASSERT_TRUE(list);
    const std::string token = settings->settings()->token().value_or("");
    // value_or() turns a missing token into an empty string, so this makes sure the comparisons
    // below are made with a real one.
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(list->params.find("access_token")->second, token);
    // The token is in the keyring, never in the settings file or the log.
    EXPECT_EQ(openSettings()->settings()->token(), token);
    EXPECT_EQ(logged.joined().find(token), std::string::npos);
}

// A return no sign-in of ours waits for (another page's, or one already used) stores nothing, and
// the gate says what to do.
TEST_F(SignIn, AReturnNotStartedHereIsRefusedOnTheGate) {
    start();
    ASSERT_TRUE(gateShown());
    // The token is one the sandbox issued and the user id is well formed, so the identity is read
    // without trouble and the unknown state is the sole ground for refusal.
    controller->openURL(std::string(kScheme) + "://access_token=" + sandbox.state().issueVkToken() +
                        "&user_id=100500&state=not-ours");
    waitForAnswers();
    EXPECT_TRUE(gateShown());
    EXPECT_FALSE(settings->settings()->token());
    EXPECT_TRUE(o().lockNotice->isVisible());
    EXPECT_EQ(o().lockNotice->text(),
              "This sign-in was not started here or has expired — press Sign in again.");
}

TEST_F(SignIn, AddressesThatCameBeforeTheStartUpWaitForIt) {
    makeApp();
    const std::string returned = std::string(kScheme) + "://?token=early";
    controller->openURL(returned);
    // The address is held, not dropped: the refusal logged after the start-up shows that it was
    // delivered then.
    EXPECT_EQ(requestsTo("/2.0/"), 0);  // nothing routed before the handler is registered
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isInitialLoadingFinish(); }, 10000));
    settle();
    // Routed to Last.fm after the start-up, and refused there: no authorisation was started.
    EXPECT_EQ(requestsTo("/2.0/"), 0);
    EXPECT_EQ(logged.countContaining("Last.fm sign-in refused"), 1);
}

struct RouteCase {
    const char* name;
    std::string url;
    const char* expect;  // "vk", "lastfm", "refused" or "ignored"
};

void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.name;
}

class Route : public AppFixture, public ::testing::WithParamInterface<RouteCase> {};

// Each address comes in after a real sign-in was started at both services, so only the address
// itself decides where it goes.
TEST_P(Route, SendsEachAddressWhereItBelongs) {
    start();
    // Last.fm's callback is accepted only while an authorisation is pending. Without this call the
    // row expecting "lastfm" would be refused, as in ALastfmCallbackWithNoneStartedIsRefused.
    controller->lastfm().authorize();
    // The log and the request counts are noted here so that the checks below see just what this
    // address caused, not what the start-up left behind.
    const std::string before = logged.joined();
    const long profiles = requestsTo("/method/users.get");
    const long sessions = requestsTo("/2.0/");

    std::string url = GetParam().url;
    controller->openURL(url);
    waitForAnswers();

    const std::string expect = GetParam().expect;
    EXPECT_EQ(requestsTo("/method/users.get") - profiles, expect == "vk" ? 1 : 0);
    EXPECT_EQ(requestsTo("/2.0/") - sessions, expect == "lastfm" ? 1 : 0);
    const std::string after = logged.joined().substr(before.size());
    // Both services put "refused" in their log line, so one search covers either. An ignored
    // address must leave no such line, which is what tells it apart from a refused one.
    EXPECT_EQ(after.find("refused") != std::string::npos, expect == "refused") << after;
    if (expect != "vk") {
        EXPECT_FALSE(settings->settings()->token());
    }
}

const std::string kPrefix = std::string(AppFixture::kScheme) + "://";

// The scheme is compared exactly, letter case included. The two stranger rows yield a readable
// identity, token "stranger" and user id 7, and are refused over the state: one has none, the
// other has one that no sign-in started here is waiting for.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Route,
    ::testing::Values(
        RouteCase{"BarePrefix", kPrefix, "ignored"},
        RouteCase{"QuestionMarkGoesToLastfm", kPrefix + "?token=abc", "lastfm"},
        RouteCase{"ForgedVkReturn", kPrefix + "access_token=stranger&user_id=7", "refused"},
        RouteCase{
            "VkReturnWithAnUnknownState",
            kPrefix + "access_token=stranger&user_id=7&state=0123456789abcdef0123456789abcdef",
            "refused"},
        RouteCase{"AnotherScheme", "https://example.com/?token=abc", "ignored"},
        RouteCase{"TheRealAppsScheme", "com.zandel.quorvi://?token=abc", "ignored"},
        RouteCase{"DifferentCase", "COM.ZANDEL.QUORVI.SANDBOX://?token=abc", "ignored"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignIn, ALastfmCallbackWithNoneStartedIsRefused) {
    start();
    controller->openURL(kPrefix + "?token=abc");
    settle();
    EXPECT_EQ(requestsTo("/2.0/"), 0);
    EXPECT_EQ(logged.countContaining("Last.fm sign-in refused"), 1);
    EXPECT_FALSE(settings->settings()->sessionLastfm());
}

TEST_F(SignIn, TheVkReturnIsTakenOnceAndTheGateComesBackAtSignOut) {
    start();
    controller->loginAuthVk(nullptr);
    const std::string url = kPrefix + signInFragment(browser->opened().back());
    controller->openURL(url);
    waitForAnswers();
    ASSERT_TRUE(contentShown());

    // Signing out clears the token and brings the gate back through beginAuthVK(), so a token
    // found after the replay could have come from nowhere but the replay.
    controller->logout(nullptr);
    settle();
    EXPECT_TRUE(gateShown());
    EXPECT_FALSE(settings->settings()->token());

    // The same return again is a replay: its state was used up.
    controller->openURL(url);
    waitForAnswers();
    EXPECT_TRUE(gateShown());
    EXPECT_FALSE(settings->settings()->token());
    // Exactly one refusal: the first use of the address was accepted and the second was not.
    EXPECT_EQ(logged.countContaining("VK sign-in refused"), 1);
}

TEST_F(SignIn, TheGatesOtherButtonsOpenTheirPages) {
    start();
    controller->signupAuthVk(nullptr);
    controller->supportLockScreen(nullptr);
    const auto opened = browser->opened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], sandbox.baseUrl() + "/vk/");
    EXPECT_EQ(opened[1], sandbox.baseUrl() + "/support");
    EXPECT_EQ(logged.count("signupAuthVk"), 1);
    EXPECT_EQ(logged.count("SupportLock Screen"), 1);
}

// A build nobody gave a VK application id (the real app's default): VK's page could only refuse
// it, so the gate's sign-in says why and opens nothing, at every press.
TEST_F(SignIn, WithThePlaceholderAppIdTheGateSaysWhyAndOpensNothing) {
    // Must come before start(): the ids are copied into the configuration when makeApp() builds
    // the services, so a later change would not reach the controller.
    usePlaceholderKeys();
    start();
    ASSERT_TRUE(gateShown());
    QLabel* notice = o().lockNotice;
    EXPECT_TRUE(notice->isHidden());

    auto* login = o().lockView->findChild<QAbstractButton*>("loginButton");
    ASSERT_NE(login, nullptr);
    // The second press shows that the refusal is not a one-time notice: the log line is written
    // again, so its count equals the number of presses so far.
    for (int press = 1; press <= 2; ++press) {
        QTest::mouseClick(login, Qt::LeftButton);
        settle();
        EXPECT_TRUE(browser->opened().empty());
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text().toStdString(),
                  "This build has no VK application id — see the README, or try “make demo”.");
        EXPECT_EQ(logged.count("VK sign-in not started: this build has no VK application id"),
                  press);
    }
    EXPECT_TRUE(gateShown());
    EXPECT_EQ(requestsTo("/authorize"), 0);

    // The line fits the smallest gate whole, beside every button.
    window->resize(AppController::kGateMinimumSize);
    settle();
    // Qt may put off laying out widgets after a resize. Activating the layout applies it now, so
    // the sizes read below belong to the smallest gate.
    o().lockView->layout()->activate();
    ASSERT_EQ(o().lockView->size(), o().contentView->size());
    EXPECT_LE(o().lockView->minimumSizeHint().height(), AppController::kGateMinimumSize.height());
    // The text wraps, so the height it needs depends on its width. A label lower than
    // heightForWidth() gives for its present width would cut lines off.
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    // geometry() is relative to the parent widget, so this comparison means something only while
    // the buttons and the notice have the same parent.
    for (auto* button : o().lockView->findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(button->geometry().intersects(notice->geometry()))
            << button->objectName().toStdString();
    }
}

}  // namespace
}  // namespace quorvi::test
