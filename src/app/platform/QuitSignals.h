#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvi {

// SIGTERM, SIGINT and SIGHUP (shutdown, Ctrl+C, the end of the session) take the same way out as
// the Quit menu: the event loop ends and what follows it runs (the settings saved, the art file
// and the instance socket removed). The handler only writes a byte to a socket pair; the event
// loop reads it and quits.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on, before the application object exists, so that none is
    // missed while the start runs; the event loop acts on them once a QuitSignals is made. A
    // second signal of the same kind takes its default action: a quit that hangs can still be
    // ended from the keyboard. One ignored when the process started stays ignored (`nohup`).
    // False (logged) when they cannot be caught.
    static bool install();
    // True once one of them has come.
    static bool received();

    // Quits the event loop when one of the signals comes, or as soon as the loop runs when one
    // came before. Needs the application object.
    explicit QuitSignals(QObject* parent = nullptr);
    // The signals take their default actions again: nobody reads the socket pair any more.
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void readSignals();

    QSocketNotifier* _notifier = nullptr;
};

}  // namespace quorvi
