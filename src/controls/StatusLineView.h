#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quorvi {

// One quiet line above the playlist: a message, a button for what helps (Retry), and a button
// that puts the line away. Never takes the keyboard focus from the window on its own.
class StatusLineView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;

    explicit StatusLineView(QWidget* parent = nullptr);

    // The message; the button's text, none for no button.
    void setMessage(const QString& text, const QString& action);
    QString message() const;

signals:
    void actionChosen();
    void dismissed();

protected:
    // The message's label: cut short again whenever its width changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showElided();

    QString _message;
    QLabel* _text;
    QPushButton* _action;
    QPushButton* _dismiss;
};

}  // namespace quorvi
