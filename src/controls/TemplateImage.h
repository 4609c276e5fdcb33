#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quorvi {

// Template images are our own SVG files under resources/images: black shapes on transparency
// whose colour is chosen where they are shown ("playTemplate", "checkTemplate", ...).

// Registers the compiled-in resources; safe to call more than once.
void initResources();

// The named template rendered at the size (device-independent pixels) in the tint. Null when no
// template has the name.
QPixmap templatePixmap(const QString& name, QSize size, const QColor& tint,
                       qreal devicePixelRatio = 1.0);
// The same as an icon of that size, drawn when shown, at the size and pixel ratio shown. Null when
// no template has the name.
QIcon templateIcon(const QString& name, QSize size, const QColor& tint);

}  // namespace quorvi
