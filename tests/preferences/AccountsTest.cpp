// The Preferences window's VK and Last.fm panes: the identity shown, the profile pages, and the
// sign-ins, which come back to the application controller.
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <ostream>

#include "PreferencesFixture.h"

namespace quorvi::test {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

class Accounts : public PreferencesFixture {
protected:
    std::string lastOpened() const {
        const auto opened = browser->opened();
        return opened.empty() ? std::string() : opened.back();
    }

    // The signed-out looks.
    void expectVkSignedOut() const {
        EXPECT_EQ(p().authorizationVkBtn->text(), "Login");
        EXPECT_EQ(p().visitProfileVkBtn->text(), "");
        EXPECT_FALSE(p().visitProfileVkBtn->icon().isNull());
        EXPECT_TRUE(p().avatarBtn->isHidden());
    }
    void expectLastfmUnauthorized() const {
        EXPECT_EQ(p().authorizeLastfmBtn->text(), "Authorize");
        EXPECT_EQ(p().visitProfileLastfmBtn->text(), "");
        EXPECT_FALSE(p().visitProfileLastfmBtn->icon().isNull());
    }
};

using VkPane = Accounts;

TEST_F(VkPane, SignedOutItOffersTheSignInAndOpensTheSitesBaseAddress) {
    openPreferences();
    expectVkSignedOut();

    QTest::mouseClick(p().visitProfileVkBtn, Qt::LeftButton);
    EXPECT_EQ(logged.count("VisitVk"), 1);
    EXPECT_EQ(lastOpened(), vkSite());

    QTest::mouseClick(p().authorizationVkBtn, Qt::LeftButton);
    const std::string page = lastOpened();
    EXPECT_TRUE(startsWith(page, sandbox.baseUrl() + "/authorize?client_id=4242&")) << page;
    EXPECT_NE(page.find("&state="), std::string::npos) << page;
    const auto lines = logged.lines();
    const auto pressed = std::find(lines.begin(), lines.end(), "authorizationVk");
    ASSERT_NE(pressed, lines.end());
    EXPECT_NE(std::find(pressed, lines.end(), "Login"), lines.end());
    // Nothing changes until the sign-in comes back.
    EXPECT_FALSE(settings->settings()->token());
    EXPECT_TRUE(delegate.calls.empty());
    expectVkSignedOut();
}

TEST_F(VkPane, SignedInItShowsTheNameAndTheAvatar) {
    auto s = settings->settings();
    s->setToken("vk-token");
    s->setUser_id(42);
    s->setFirst_name("Ann");
    s->setLast_name("Lee & Co");
    s->setAvatar(pngPicture(Qt::red));
    openPreferences();

    EXPECT_EQ(p().authorizationVkBtn->text(), "Logout");
    EXPECT_EQ(p().visitProfileVkBtn->text(), "Ann Lee && Co");  // a button shows "&&" as "&"
    EXPECT_TRUE(p().visitProfileVkBtn->icon().isNull());
    EXPECT_FALSE(p().avatarBtn->isHidden());
    EXPECT_FALSE(p().avatarBtn->pixmap().isNull());
    QTest::mouseClick(p().visitProfileVkBtn, Qt::LeftButton);
    EXPECT_EQ(lastOpened(), vkSite() + "id42");

    // No last name: the first name alone.
    s->setLast_name(std::nullopt);
    prefs->updateProfileVk();
    EXPECT_EQ(p().visitProfileVkBtn->text(), "Ann");

    // Signed in, but the profile never came: the logo, and still the listener's own page.
    s->setFirst_name(std::nullopt);
    s->setAvatar(nullptr);
    prefs->updateProfileVk();
    EXPECT_EQ(p().authorizationVkBtn->text(), "Logout");
    EXPECT_EQ(p().visitProfileVkBtn->text(), "");
    EXPECT_FALSE(p().visitProfileVkBtn->icon().isNull());
    EXPECT_TRUE(p().avatarBtn->isHidden());
    QTest::mouseClick(p().visitProfileVkBtn, Qt::LeftButton);
    EXPECT_EQ(lastOpened(), vkSite() + "id42");
}

using LastfmPane = Accounts;

TEST_F(LastfmPane, UnauthorizedItOffersTheAuthorisationAndOpensTheSitesBaseAddress) {
    openPreferences();
    expectLastfmUnauthorized();

    QTest::mouseClick(p().visitProfileLastfmBtn, Qt::LeftButton);
    EXPECT_EQ(logged.count("VisitProfileLastfm"), 1);
    EXPECT_EQ(lastOpened(), lastfmSite());

    QTest::mouseClick(p().authorizeLastfmBtn, Qt::LeftButton);
    EXPECT_EQ(logged.count("AuthorizeLastfm"), 1);
    EXPECT_EQ(lastOpened(), sandbox.baseUrl() + "/api/auth/?api_key=sandbox-lastfm-api-key");
    EXPECT_FALSE(settings->settings()->sessionLastfm());
    expectLastfmUnauthorized();
}

TEST_F(LastfmPane, WithASessionItShowsTheNameAndWithdrawingForgetsIt) {
    auto s = settings->settings();
    s->setToken("vk-token");
    s->setSessionLastfm("lastfm-session");
    // Not a name Last.fm gives out, but it comes from a server: it must stay one path piece.
    s->setNameLastfm("sandra boxley/\xC3\xBC&?");
    settings->saveSettings();
    openPreferences();

    EXPECT_EQ(p().authorizeLastfmBtn->text(), "Unauthorize");
    EXPECT_EQ(p().visitProfileLastfmBtn->text(), "sandra boxley/\xC3\xBC&&?");
    EXPECT_TRUE(p().visitProfileLastfmBtn->icon().isNull());
    QTest::mouseClick(p().visitProfileLastfmBtn, Qt::LeftButton);
    EXPECT_EQ(lastOpened(), lastfmSite() + "user/sandra%20boxley%2F%C3%BC%26%3F");

    QTest::mouseClick(p().authorizeLastfmBtn, Qt::LeftButton);
    EXPECT_EQ(logged.count("AuthorizeLastfm"), 1);
    expectLastfmUnauthorized();
    EXPECT_FALSE(s->sessionLastfm());
    EXPECT_FALSE(s->nameLastfm());
    // Saved: a fresh start finds neither, and the VK identity is untouched. Last.fm is not asked.
    const auto reopened = openSettings()->settings();
    EXPECT_FALSE(reopened->sessionLastfm());
    EXPECT_FALSE(reopened->nameLastfm());
    EXPECT_EQ(reopened->token(), "vk-token");
    EXPECT_EQ(requestsTo("/2.0/"), 0);
}

// The page opened is the stored account's, whatever the button's title reads: a translation may
// word it, and a desktop may put its own shortcut marks into it.
TEST_F(LastfmPane, TheProfilePageComesFromTheAccountNotTheButtonsTitle) {
    auto s = settings->settings();
    s->setSessionLastfm("lastfm-session");
    s->setNameLastfm("sandra-boxley");
    settings->saveSettings();
    openPreferences();

    p().visitProfileLastfmBtn->setText(QStringLiteral("Профиль &sandra-boxley"));
    QTest::mouseClick(p().visitProfileLastfmBtn, Qt::LeftButton);
    EXPECT_EQ(lastOpened(), lastfmSite() + "user/sandra-boxley");
}

// A build nobody gave keys (the real app's default): the services' pages could only refuse them,
// so each pane's sign-in says why in the pane, grown to hold the line, and opens nothing.
struct PlaceholderCase {
    const char* name;
    int pane;
    QPushButton* PreferencesOutlets::*button;
    QLabel* PreferencesOutlets::*notice;
    const char* line;
    const char* logLine;
};

void PrintTo(const PlaceholderCase& c, std::ostream* out) {
    *out << c.name;
}

class PlaceholderKeys : public Accounts, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(PlaceholderKeys, TheSignInSaysWhyInItsPaneAndOpensNothing) {
    const PlaceholderCase& c = GetParam();
    usePlaceholderKeys();
    openPreferences();
    clickPane(c.pane);
    finishResize();
    QWidget* pane = prefs->viewWithTag(c.pane);
    ASSERT_EQ(prefs->currentPane(), pane);
    QLabel* notice = p().*c.notice;
    EXPECT_TRUE(notice->isHidden());
    const QSize paneBefore = pane->size();
    const int windowBefore = prefs->window()->height();

    QTest::mouseClick(p().*c.button, Qt::LeftButton);
    settle();
    EXPECT_TRUE(browser->opened().empty());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), c.line);
    EXPECT_EQ(logged.count(c.logLine), 1);
    EXPECT_FALSE(settings->settings()->token());
    EXPECT_FALSE(settings->settings()->sessionLastfm());

    // The line is whole and covers no control; the pane grew downwards only, and the window with
    // it, so nothing is cut off.
    EXPECT_EQ(pane->width(), paneBefore.width());
    EXPECT_EQ(prefs->window()->height() - windowBefore, pane->height() - paneBefore.height());
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    EXPECT_LE(notice->geometry().bottom(), pane->height());
    for (QWidget* control : pane->findChildren<QWidget*>()) {
        if (control != notice && control->isVisible()) {
            EXPECT_FALSE(control->geometry().intersects(notice->geometry()))
                << control->objectName().toStdString();
        }
    }
    const int grown = prefs->window()->height();

    // Away and back: the pane comes back at its grown size. A second press adds no height.
    clickPane(Tag::PreferencesPane::general);
    finishResize();
    clickPane(c.pane);
    finishResize();
    EXPECT_EQ(prefs->window()->height(), grown);
    QTest::mouseClick(p().*c.button, Qt::LeftButton);
    settle();
    EXPECT_EQ(prefs->window()->height(), grown);
    EXPECT_EQ(logged.count(c.logLine), 2);
    EXPECT_TRUE(browser->opened().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Panes, PlaceholderKeys,
    ::testing::Values(
        PlaceholderCase{"Vk", Tag::PreferencesPane::vk, &PreferencesOutlets::authorizationVkBtn,
                        &PreferencesOutlets::vkNotice,
                        "This build has no VK application id — see the README, or try “make "
                        "demo”.",
                        "VK sign-in not started: this build has no VK application id"},
        PlaceholderCase{"Lastfm", Tag::PreferencesPane::lastfm,
                        &PreferencesOutlets::authorizeLastfmBtn, &PreferencesOutlets::lastfmNotice,
                        "This build has no Last.fm API key — see the README, or try “make demo”.",
                        "Last.fm authorisation not started: this build has no Last.fm API key"}),
    [](const auto& info) { return std::string(info.param.name); });

// Signing out and withdrawing need no keys: a listener signed in under a build that had them can
// still leave under one that has not.
TEST_F(Accounts, WithThePlaceholderKeysSigningOutAndWithdrawingStillWork) {
    usePlaceholderKeys();
    auto s = settings->settings();
    s->setToken("vk-token");
    s->setSessionLastfm("lastfm-session");
    s->setNameLastfm("sandra-boxley");
    settings->saveSettings();
    openPreferences();

    QTest::mouseClick(p().authorizationVkBtn, Qt::LeftButton);
    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls.front().name, "logoutVkFromPreferences");
    QTest::mouseClick(p().authorizeLastfmBtn, Qt::LeftButton);
    EXPECT_FALSE(s->sessionLastfm());
    expectLastfmUnauthorized();
    EXPECT_TRUE(p().vkNotice->isHidden());
    EXPECT_TRUE(p().lastfmNotice->isHidden());
    EXPECT_EQ(logged.countContaining("not started"), 0);
}

// With the whole application: sign-ins started in the window come back to the controller's own
// clients through the address scheme, and the VK sign-out goes through the controller.
using WithTheApp = Accounts;

TEST_F(WithTheApp, AVkSignInStartedHereIsTakenByTheControllerAndSignOutGoesThroughIt) {
    start();
    ASSERT_TRUE(gateShown());
    delegate.onLogoutVk = [this] { controller->logoutVkFromPreferences(); };
    openPreferences();

    QTest::mouseClick(p().authorizationVkBtn, Qt::LeftButton);
    const std::string fragment = signInFragment(lastOpened());
    ASSERT_NE(fragment.find("access_token="), std::string::npos) << fragment;
    controller->openURL(std::string(kScheme) + "://" + fragment);
    waitForAnswers();
    ASSERT_TRUE(settings->settings()->token());
    EXPECT_TRUE(contentShown());

    // The controller refreshes the pane when its sign-in finishes.
    prefs->updateProfileVk();
    EXPECT_EQ(p().authorizationVkBtn->text(), "Logout");
    EXPECT_EQ(p().visitProfileVkBtn->text(), "Sandra Boxley");
    EXPECT_FALSE(p().avatarBtn->isHidden());
    EXPECT_FALSE(p().avatarBtn->pixmap().isNull());

    QTest::mouseClick(p().authorizationVkBtn, Qt::LeftButton);
    settle();
    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls.front().name, "logoutVkFromPreferences");
    EXPECT_FALSE(settings->settings()->token());
    EXPECT_EQ(settings->settings()->user_id(), 0);
    EXPECT_TRUE(gateShown());
    expectVkSignedOut();
}

TEST_F(WithTheApp, ALastfmAuthorisationStartedHereIsTakenByTheController) {
    start();
    openPreferences();

    QTest::mouseClick(p().authorizeLastfmBtn, Qt::LeftButton);
    const std::string callback = redirectOf(lastOpened());
    ASSERT_TRUE(startsWith(callback, std::string(kScheme) + "://?token=")) << callback;
    controller->openURL(callback);
    waitForAnswers();
    EXPECT_TRUE(settings->settings()->sessionLastfm());
    EXPECT_EQ(settings->settings()->nameLastfm(), "sandra-boxley");

    prefs->updateProfileLastfm();
    EXPECT_EQ(p().authorizeLastfmBtn->text(), "Unauthorize");
    EXPECT_EQ(p().visitProfileLastfmBtn->text(), "sandra-boxley");
    QTest::mouseClick(p().visitProfileLastfmBtn, Qt::LeftButton);
    EXPECT_EQ(lastOpened(), lastfmSite() + "user/sandra-boxley");
}

}  // namespace
}  // namespace quorvi::test
