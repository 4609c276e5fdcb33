#include <gtest/gtest.h>

#include <QMenu>
#include <QPalette>

#include "app/platform/TrayItem.h"

namespace quorvi {
namespace {

// The item's clicks (the offscreen display has no tray, but the item is made and answers all the
// same): a click is the window's, the middle button play or pause, the rest nobody's.
TEST(TrayItem, AClickIsTheWindowsTheMiddleButtonPlaysOrPauses) {
    QMenu menu;
    int activated = 0;
    int toggled = 0;
    TrayItem item(&menu, {.activate = [&] { ++activated; }, .playPause = [&] { ++toggled; }});
    auto& icon = const_cast<QSystemTrayIcon&>(item.icon());
    emit icon.activated(QSystemTrayIcon::Trigger);
    emit icon.activated(QSystemTrayIcon::MiddleClick);
    emit icon.activated(QSystemTrayIcon::Context);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(icon.contextMenu(), &menu);
}

// The tooltip names the track and its state; with no track, the program.
TEST(TrayItem, TheTooltipFollowsTheTrackAndThePlayState) {
    QMenu menu;
    TrayItem item(&menu, {});
    EXPECT_EQ(item.icon().toolTip(), "Quorvi");
    item.setTrack(QStringLiteral("Just Past Thirty"), QStringLiteral("Loopback Quartet"));
    EXPECT_EQ(item.icon().toolTip(), "Just Past Thirty — Loopback Quartet\nPaused");
    item.setPlaying(true);
    EXPECT_EQ(item.icon().toolTip(), "Just Past Thirty — Loopback Quartet\nPlaying");
    item.setTrack(QStringLiteral("Untitled"), QString());
    EXPECT_EQ(item.icon().toolTip(), "Untitled\nPlaying");
    item.setTrack({}, {});
    EXPECT_EQ(item.icon().toolTip(), "Quorvi");
}

// A panel that knows icon themes recolours the symbolic names; our own glyph is light on a dark
// desktop and dark on a light one.
TEST(TrayItem, ThemedNamesForPanelsAndAGlyphForTheDesktopsColours) {
    EXPECT_EQ(TrayItem::themedIconName(false), "media-playback-start-symbolic");
    EXPECT_EQ(TrayItem::themedIconName(true), "media-playback-pause-symbolic");
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    EXPECT_GT(TrayItem::glyphColor(dark).lightness(), 200);
    EXPECT_LT(TrayItem::glyphColor(light).lightness(), 60);

    QMenu menu;
    TrayItem item(&menu, {});
    EXPECT_FALSE(item.icon().icon().isNull());
    item.setPlaying(true);
    EXPECT_FALSE(item.icon().icon().isNull());
}

}  // namespace
}  // namespace quorvi
