#include "app/platform/TrayItem.h"

#include <QMenu>

#include "controls/TemplateImage.h"

namespace quorvi {
namespace {

// Tray panels are dark on most desktops: the glyph is drawn light, as their own icons are.
const QColor kGlyph(230, 230, 230);
constexpr QSize kIconSize(22, 22);

QIcon imageFor(bool playing) {
    return templateIcon(playing ? QStringLiteral("pauseTemplate") : QStringLiteral("playTemplate"),
                        kIconSize, kGlyph);
}

}  // namespace

bool TrayItem::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayItem::TrayItem(QMenu* menu, std::function<void()> activated, QObject* parent)
    : QObject(parent), _activated(std::move(activated)) {
    _icon.setIcon(imageFor(_playing));
    _icon.setToolTip(QStringLiteral("Quorvi"));
    _icon.setContextMenu(menu);
    connect(&_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) &&
                    _activated) {
                    _activated();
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
        _icon.setIcon(imageFor(playing));
    }
}

}  // namespace quorvi
