#pragma once

#include <QIcon>

#include "controls/DrawnButton.h"

namespace quorvi {

// Slides its row's cell aside and back. In the playlist it shows the track's duration on the
// dark row backdrop; the duration brightens while the pointer is over it.
class MoreButtonCell : public DrawnButton {
    Q_OBJECT
public:
    explicit MoreButtonCell(QWidget* parent = nullptr);

    bool isHovered() const { return _hovered; }
    // Hover tracking; the controller also calls mouseExited() after sliding the row.
    void mouseEntered();
    void mouseExited();

    void setTitle(const QString& title) { setText(title); }
    QString title() const { return text(); }

    static void draw(QPainter& painter, QSizeF size, const QString& title, const QFont& font,
                     bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    bool _hovered = false;
};

// A flat coloured button (one colour, a second shade while pressed) with the platform's title or
// image drawn over the fill in white.
class FilledRowButton : public DrawnButton {
    Q_OBJECT
    // The image by template name (see TemplateImage.h), drawn in white; lets an interface file
    // give the button one of our template images.
    Q_PROPERTY(QString templateImage READ templateImage WRITE setTemplateImage)
public:
    QString templateImage() const { return _templateImage; }
    void setTemplateImage(const QString& name);

    static void draw(QPainter& painter, QSizeF size, const QColor& fill);

protected:
    FilledRowButton(const QString& accessibleName, QColor fill, QColor pressedFill,
                    QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
    QColor _pressedFill;
    QString _templateImage;
};

// Adds a found track to the listener's list. After a successful add it shows a check mark and
// ignores clicks until its row is made again.
class AddButtonCell : public FilledRowButton {
    Q_OBJECT
public:
    explicit AddButtonCell(QWidget* parent = nullptr);

    void setComplete();
    bool isComplete() const { return _complete; }
    // Back to a fresh add button, for a row that is made again from a recycled view.
    void resetComplete();

private:
    bool _complete = false;
    QIcon _iconBeforeComplete;
};

class RemoveButtonCell : public FilledRowButton {
    Q_OBJECT
public:
    explicit RemoveButtonCell(QWidget* parent = nullptr);
};

class BuyButtonCell : public FilledRowButton {
    Q_OBJECT
public:
    explicit BuyButtonCell(QWidget* parent = nullptr);
};

}  // namespace quorvi
