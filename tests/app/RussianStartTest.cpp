// The app's own start (launch(), as quorvi-demo runs it) under a Russian locale: the window, its
// menus and the Preferences come up in Russian, read from the widgets the start made.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "app/AppController.h"
#include "app/Launch.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "preferences/Preferences.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;

bool russian(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    return text.contains(cyrillic);
}

// Every item of the menu and of its submenus reads in Russian, but the window's own entry, which
// is the program's name.
void expectRussianMenu(const QMenu* menu) {
    SCOPED_TRACE(menu->objectName().toStdString());
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator() || item->text() == QStringLiteral("Quorvi")) {
            continue;
        }
        EXPECT_TRUE(russian(item->text())) << item->text().toStdString();
        if (item->menu()) {
            expectRussianMenu(item->menu());
        }
    }
}

// A world of the start's own: its folders (settings, the one-instance socket, the desktop entry)
// in a fresh folder, and a Russian locale as a desktop session sets it.
class RussianStart : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path r = root.path();
        for (const char* folder : {"config", "state", "cache", "data", "runtime"}) {
            fs::create_directories(r / folder);
        }
        fs::permissions(r / "runtime", fs::perms::owner_all);
        ::setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (r / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (r / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (r / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (r / "runtime").c_str(), 1);
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
            ::unsetenv(variable);
        }
        ::setenv("LANG", "ru_RU.UTF-8", 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }

    test::TempDir root;
};

TEST_F(RussianStart, TheWindowItsMenusAndThePreferencesSpeakRussian) {
    bool looked = false;
    LaunchHooks hooks;
    hooks.made = [&](MainWindow& window, AppController& controller) {
        // A start that never gets there still ends.
        QTimer::singleShot(std::chrono::seconds(30), [] { QApplication::quit(); });
        QTimer::singleShot(0, [&] {
            looked = true;
            // The sign-in gate and the search field, as the interface file has them.
            const auto* login = window.findChild<QPushButton*>(QStringLiteral("loginButton"));
            ASSERT_NE(login, nullptr);
            EXPECT_EQ(login->text(), QStringLiteral("Войти через VK"));
            for (const QLabel* label : window.outlets().lockView->findChildren<QLabel*>()) {
                if (!label->text().isEmpty() && label->pixmap().isNull()) {
                    EXPECT_TRUE(russian(label->text())) << label->text().toStdString();
                }
            }
            EXPECT_EQ(window.outlets().searchField->placeholderText(),
                      QStringLiteral("Поиск в VK"));

            // The window's menu, everything in it.
            const MainMenus& menus = window.menus();
            EXPECT_EQ(menus.controlsMenu->title(), QStringLiteral("Управление"));
            EXPECT_EQ(menus.quitItem->text(), QStringLiteral("Выйти из Quorvi"));
            expectRussianMenu(menus.appMenu);
            expectRussianMenu(menus.statusMenu);

            // The Preferences, opened from that menu.
            QAction* preferences =
                menus.appMenu->findChild<QAction*>(QStringLiteral("preferencesItem"));
            ASSERT_NE(preferences, nullptr);
            preferences->trigger();
            const Preferences* shown = controller.preferencesWindow();
            ASSERT_NE(shown, nullptr);
            ASSERT_NE(shown->window(), nullptr);
            EXPECT_EQ(shown->window()->windowTitle(), QStringLiteral("Основные"));
            const PreferencesOutlets& o = shown->outlets();
            EXPECT_EQ(o.showNotaficationGeneralBtn->text(),
                      QStringLiteral("Сообщать о каждой новой композиции уведомлением"));
            for (const QWidget* pane :
                 {o.generalPreferencesView, o.vkPreferencesView, o.lastfmPreferencesView}) {
                for (const QAbstractButton* button : pane->findChildren<QAbstractButton*>()) {
                    // The profile buttons show the account's name, or the service's logo.
                    if (!button->text().isEmpty()) {
                        EXPECT_TRUE(russian(button->text())) << button->text().toStdString();
                    }
                }
            }
            EXPECT_EQ(o.authorizeLastfmBtn->text(), QStringLiteral("Подключить"));
            QApplication::quit();
        });
    };
    const char* argv[] = {"quorvi-demo", nullptr};
    EXPECT_EQ(launch(1, const_cast<char**>(argv), hooks), 0);
    EXPECT_TRUE(looked);
}

}  // namespace
}  // namespace quorvi
