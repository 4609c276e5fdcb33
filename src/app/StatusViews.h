#pragma once

#include <QObject>
#include <functional>

#include "app/StatusLine.h"

namespace quorvi {

class MainWindow;

// Shows the status line's problem from its creation on: above the table in the full window; in
// the strip, which has no room above the table and keeps its size, in the artist line's place.
// The line's button and its dismissal go back to the status line and to `act`.
class StatusViews : public QObject {
    Q_OBJECT
public:
    using Act = std::function<void(StatusLine::Topic, StatusLine::Action)>;

    StatusViews(StatusLine& status, MainWindow& window, Act act, QObject* parent = nullptr);

    // Shows the problem again where it belongs, after something else showed or hid the views
    // (the sign-in gate).
    void refresh();

protected:
    // The table's size says whether the window is a strip.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isStrip() const;

    StatusLine& _status;
    MainWindow& _window;
    Act _act;
};

}  // namespace quorvi
