#pragma once

#include <QColor>
#include <QWidget>

namespace quorvi {

// A one-line label: the title and artist of a track. Text that does not fit ends in an ellipsis.
// Drawn directly (no layout or rich-text work per change), as playlist rows set it constantly.
class TextField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ stringValue WRITE setStringValue)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
public:
    explicit TextField(QWidget* parent = nullptr);

    QString stringValue() const { return _text; }
    void setStringValue(const QString& text);
    QColor textColor() const { return _color; }
    void setTextColor(const QColor& color);
    Qt::Alignment alignment() const { return _alignment; }
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QColor _color;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// Shows one of our template images (see TemplateImage.h) in a colour, fitted to its size.
class TemplateImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString templateName READ templateName WRITE setTemplateName)
    Q_PROPERTY(QColor tint READ tint WRITE setTint)
public:
    explicit TemplateImageView(QWidget* parent = nullptr);

    QString templateName() const { return _name; }
    void setTemplateName(const QString& name);
    QColor tint() const { return _tint; }
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _name;
    QColor _tint;
};

}  // namespace quorvi
