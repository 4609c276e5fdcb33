// AppController: what went wrong, told where the listener sees it: the status line, and the
// sign-in gate's notice.
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <chrono>

#include "app/AppController.h"
#include "app/MainWindow.h"
#include "base/Log.h"
#include "vk/VkCalls.h"

namespace quorvi {

QString AppController::reasonOf(const VkFailure& failure) const {
    switch (failure.kind) {
        case VkFailure::Kind::none:
        case VkFailure::Kind::signedOut:
            return {};
        case VkFailure::Kind::unreachable:
            return tr("VK cannot be reached. Check the network.");
        case VkFailure::Kind::refused:
            return failure.message.empty() ? tr("VK refused the request.")
                                           : QString::fromStdString(failure.message);
    }
    return {};
}

void AppController::listNotLoaded(const VkFailure& failure) {
    const QString reason = reasonOf(failure);
    if (reason.isEmpty()) {
        return;
    }
    if (failure.kind == VkFailure::Kind::unreachable) {
        askForTheListAgainLater();
        if (_keptListFetched) {
            showOffline();
            return;
        }
    }
    _status->show(StatusLine::Topic::list, tr("Your list could not be loaded: %1").arg(reason),
                  StatusLine::Action::retry);
}

void AppController::showOffline() {
    const QDateTime fetched = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(_keptListFetched->time_since_epoch())
            .count());
    _status->show(
        StatusLine::Topic::list,
        tr("Offline — the list from %1").arg(QLocale().toString(fetched, QLocale::ShortFormat)),
        StatusLine::Action::retry);
}

// The network comes back on its own: the list is asked for again with growing pauses until it
// does.
void AppController::askForTheListAgainLater() {
    const std::chrono::milliseconds pause = _services.retryPauses.before(_listRetries++);
    if (!_listRetry) {
        _listRetry = new QTimer(this);
        _listRetry->setSingleShot(true);
        connect(_listRetry, &QTimer::timeout, this, [this] { loadMainPlaylist(); });
    }
    _listRetry->start(pause);
    log("The list is asked for again in " + std::to_string(pause.count()) + " ms");
}

// What was kept or waited for belongs to the account that signed out.
void AppController::forgetTheList() {
    _listCacheWorker->run(
        [cache = _listCache] {
            cache.clear();
            return true;
        },
        [](bool) {});
    _freshListShown = false;
    _keptListFetched.reset();
    // The place left off was in that account's list.
    _resumeFrom.reset();
    _listRetries = 0;
    if (_listRetry) {
        _listRetry->stop();
    }
    for (StatusLine::Topic topic :
         {StatusLine::Topic::list, StatusLine::Topic::search, StatusLine::Topic::change}) {
        _status->clear(topic);
    }
}

void AppController::statusActionChosen(StatusLine::Topic topic, StatusLine::Action action) {
    if (action != StatusLine::Action::retry) {
        return;
    }
    if (topic == StatusLine::Topic::list) {
        log("Retry the list");
        loadMainPlaylist();
    }
}

// A return that no sign-in of ours waits for: the gate says what to do about it.
void AppController::signInReturnRefused() {
    QLabel* notice = outlets().lockNotice;
    notice->setText(tr("This sign-in was not started here or has expired — press Sign in again."));
    notice->setVisible(true);
}

}  // namespace quorvi
