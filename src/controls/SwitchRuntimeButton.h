#pragma once

#include "controls/DrawnButton.h"

namespace quorvi {

// The elapsed / remaining time: its title in grey, in its own font, whatever colour it was given.
class SwitchRuntimeButton : public DrawnButton {
    Q_OBJECT
public:
    explicit SwitchRuntimeButton(QWidget* parent = nullptr);

    void setTitle(const QString& title) { setText(title); }
    QString title() const { return text(); }

    static void draw(QPainter& painter, QSizeF size, const QString& title, const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvi
