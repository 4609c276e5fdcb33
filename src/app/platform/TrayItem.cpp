#include "app/platform/TrayItem.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPalette>

#include "controls/TemplateImage.h"

namespace quorvi {
namespace {

const QColor kLightGlyph(230, 230, 230);
const QColor kDarkGlyph(46, 46, 46);
constexpr QSize kIconSize(22, 22);

}  // namespace

bool TrayItem::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayItem::themedIconName(bool playing) {
    return playing ? QStringLiteral("media-playback-pause-symbolic")
                   : QStringLiteral("media-playback-start-symbolic");
}

// Panels follow the desktop's scheme: a dark window colour means a dark panel.
QColor TrayItem::glyphColor(const QPalette& desktop) {
    return desktop.color(QPalette::Window).lightness() < 128 ? kLightGlyph : kDarkGlyph;
}

TrayItem::TrayItem(QMenu* menu, Actions actions, QObject* parent)
    : QObject(parent), _actions(std::move(actions)) {
    showIcon();
    showToolTip();
    _icon.setContextMenu(menu);
    connect(&_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                const auto& action = why == QSystemTrayIcon::MiddleClick ? _actions.playPause
                                     : why == QSystemTrayIcon::Trigger   ? _actions.activate
                                                                         : std::function<void()>();
                if (action) {
                    action();
                }
            });
    _icon.show();
}

TrayItem::~TrayItem() {
    _icon.hide();
}

void TrayItem::setPlaying(bool playing) {
    if (playing != _playing) {
        _playing = playing;
        showIcon();
        showToolTip();
    }
}

void TrayItem::setTrack(const QString& title, const QString& artist) {
    _title = title;
    _artist = artist;
    showToolTip();
}

// A host that knows the themed name draws it in its panel's colours; one that draws our pixels
// gets the glyph in the desktop's.
void TrayItem::showIcon() {
    const QString name =
        _playing ? QStringLiteral("pauseTemplate") : QStringLiteral("playTemplate");
    const QIcon glyph = templateIcon(name, kIconSize, glyphColor(QGuiApplication::palette()));
    _icon.setIcon(QIcon::fromTheme(themedIconName(_playing), glyph));
}

// "Title — Artist" over the play state; the name alone with no track.
void TrayItem::showToolTip() {
    if (_title.isEmpty() && _artist.isEmpty()) {
        _icon.setToolTip(QStringLiteral("Quorvi"));
        return;
    }
    const QString track =
        _artist.isEmpty() ? _title
        : _title.isEmpty()
            ? _artist
            : tr("%1 — %2", "the tray's tooltip: title — artist").arg(_title, _artist);
    _icon.setToolTip(track + QLatin1Char('\n') + (_playing ? tr("Playing") : tr("Paused")));
}

}  // namespace quorvi
