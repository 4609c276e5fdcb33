/*
 * Builds a fixed-height line from a label and two buttons, whose clicks leave as signals. The full
 * text stays in _message, and showElided derives the visible text from it, both for a new message
 * and, through the event filter, when the label is resized.
 */
#include "controls/StatusLineView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quorvi {

StatusLineView::StatusLineView(QWidget* parent)
    : QWidget(parent),
      _text(new QLabel(this)),
      _action(new QPushButton(this)),
      _dismiss(new QPushButton(QStringLiteral("×"), this)) {
    setObjectName(QStringLiteral("statusLine"));
    setFixedHeight(kHeight);
    // A QWidget subclass needs this attribute for the style sheet's background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#statusLine { background: rgb(52, 44, 30); }"
        " QLabel { color: rgb(225, 195, 130); }"
        " QPushButton { color: rgb(225, 195, 130); background: transparent; border: none;"
        " padding: 0 6px; }"
        " QPushButton:hover { color: white; }"
        " QPushButton#statusAction { border: 1px solid rgb(120, 100, 65); border-radius: 4px; }"));
    _action->setObjectName(QStringLiteral("statusAction"));
    _dismiss->setObjectName(QStringLiteral("statusDismiss"));
    _dismiss->setAccessibleName(tr("Dismiss"));
    _dismiss->setToolTip(tr("Dismiss"));
    for (QPushButton* button : {_action, _dismiss}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
    }
    _text->setTextFormat(Qt::PlainText);
    // With its size hint ignored, a long message cannot widen the line; the label takes whatever
    // width the buttons leave.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _text->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 4, 2);
    layout->setSpacing(6);
    layout->addWidget(_text, 1);
    layout->addWidget(_action);
    layout->addWidget(_dismiss);

    connect(_action, &QPushButton::clicked, this, &StatusLineView::actionChosen);
    // The click is only passed on: the line does not hide itself.
    connect(_dismiss, &QPushButton::clicked, this, &StatusLineView::dismissed);
}

void StatusLineView::setMessage(const QString& text, const QString& action) {
    // A long message is cut short on the line; all of it is in the tooltip and for screen
    // readers.
    _message = text;
    _text->setToolTip(text);
    setAccessibleName(text);
    _action->setText(action);
    _action->setVisible(!action.isEmpty());
    // Works with the label's present width; if showing or hiding the button changes that later,
    // the resize event cuts the text again.
    showElided();
}

QString StatusLineView::message() const {
    return _message;
}

bool StatusLineView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _text && event->type() == QEvent::Resize) {
        showElided();
    }
    return QWidget::eventFilter(watched, event);
}

void StatusLineView::showElided() {
    // A message of two lines (a reason under it) shows as one.
    const QString line = QString(_message).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Starts from the whole message, not from the label's shortened text, so a wider label shows
    // more of it again.
    _text->setText(_text->fontMetrics().elidedText(line, Qt::ElideRight, _text->width()));
}

}  // namespace quorvi
