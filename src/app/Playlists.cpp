// AppController: the listener's list, search results, the playlist table and the commands that
// choose a track.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cmath>

#include "app/AppController.h"
#include "app/ArtworkImages.h"
#include "app/MainWindow.h"
#include "app/PlaybackState.h"
#include "base/FreedMemory.h"
#include "base/Log.h"
#include "controls/Palette.h"
#include "controls/PlayButtonCell.h"
#include "controls/RowButtons.h"
#include "controls/TableCellView.h"
#include "controls/TableRowView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"
#include "player/PlaybackRules.h"
#include "settings/Settings.h"
#include "vk/VkCalls.h"

namespace quorvi {
namespace {

QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

// How a chosen track shows in the log: who and what, without its stream address.
std::string trackForLog(const TrackItem& track) {
    return artist(track).value_or("") + " - " + title(track).value_or("");
}

}  // namespace

// The list comes when VK answers; the window answers meanwhile, with the list kept at the last
// fetch if there is one.
void AppController::loadMainPlaylist() {
    const int asked = ++_listRequests;
    if (!_freshListShown && !_keptListFetched) {
        showKeptList();
    }
    _vkCalls->ownTracks([this, asked](VkCalls::Tracks own, const VkFailure& failure) {
        // A newer request is on its way: its answer is the one shown.
        if (asked != _listRequests) {
            return;
        }
        // Without a token the request fails quietly: the sign-in gate says what to do.
        if (!own) {
            listNotLoaded(failure);
            return;
        }
        showFreshList(trackList(std::move(*own)));
    });
}

void AppController::showFreshList(TrackList tracks) {
    log("Main playlist: " + std::to_string(tracks.size()) + " tracks");
    _freshListShown = true;
    _keptListFetched.reset();
    _listRetries = 0;
    if (_listRetry) {
        _listRetry->stop();
    }
    _status->clear(StatusLine::Topic::list);
    _lists.loadOwnList(tracks, settings()->shuffle());
    // Kept off the main thread; the tracks are shared, not copied. The list it replaced is gone by
    // then, and what it and the writing freed goes back to the system.
    _listCacheWorker->run(
        [cache = _listCache, user = settings()->user_id(), tracks = std::move(tracks),
         fetched = std::chrono::system_clock::now()] {
            const bool kept = cache.write(user, tracks, fetched);
            returnFreedMemory();
            return kept;
        },
        [](bool) {});
    prepareNext();
    reloadTableSoon();
    resumeWhereLeftOff();
    // VK's own list decides: a track no longer in it is not looked for again.
    _resumeFrom.reset();
}

void AppController::showKeptList() {
    const std::uint64_t generation = _vkAPI->generation();
    _listCacheWorker->run(
        [cache = _listCache, user = settings()->user_id()] { return cache.read(user); },
        [this, generation](std::optional<LastListCache::Kept> kept) {
            // VK's own list came first, or the account changed: the kept one is of no use.
            if (!kept || _freshListShown || generation != _vkAPI->generation()) {
                kept.reset();
                _listCacheWorker->run(
                    [] {
                        returnFreedMemory();
                        return true;
                    },
                    [](bool) {});
                return;
            }
            log("Kept playlist: " + std::to_string(kept->tracks.size()) + " tracks");
            _keptListFetched = kept->fetched;
            _lists.loadOwnList(trackList(std::move(kept->tracks)), settings()->shuffle());
            prepareNext();
            reloadTableSoon();
            resumeWhereLeftOff();
            // VK may have failed for want of the network before the kept list was read.
            if (_listRetries > 0) {
                showOffline();
            }
        });
}

// After the current event, so that a mode set after the load still makes the rows.
void AppController::reloadTableSoon() {
    QMetaObject::invokeMethod(
        this, [this] { outlets().tableview->reloadData(); }, Qt::QueuedConnection);
}

int AppController::numberOfRows(TableView&) {
    return _lists.shownCount();
}

TableCellView* AppController::viewForRow(TableView& table, int row) {
    TableCellView* cell = table.makeCellView(QStringLiteral("MainCell"));
    const TrackRef item = _lists.shownItem(row);
    if (!cell || !item) {
        return cell;
    }
    if (auto* field = taggedView<TextField>(cell, Tag::Cell::title)) {
        field->setStringValue(text(title(*item)));
    }
    if (auto* field = taggedView<TextField>(cell, Tag::Cell::artist)) {
        field->setStringValue(text(artist(*item)));
    }
    if (auto* duration = taggedView<MoreButtonCell>(cell, Tag::Cell::duration)) {
        const std::optional<std::int64_t> seconds = durationSeconds(*item);
        duration->setTitle(QString::fromStdString(
            convertTime(seconds ? static_cast<double>(*seconds) : std::nan(""))));
    }
    if (auto* play = taggedView<PlayButtonCell>(cell, Tag::Cell::play)) {
        // A row made again shows the current track's mark even while it is paused.
        const TrackRef& current = _lists.current();
        play->setPauseState(current && sameTrack(current, *item));
        play->setImage(_artworkImages.rowImage(_imageList.find(*item), play->size(),
                                               play->devicePixelRatioF()));
    }
    return cell;
}

TableRowView* AppController::rowViewForRow(TableView& table, int) {
    return table.makeRowView(QString::fromStdString(_lists.tableMode()));
}

void AppController::selectionDidChange(TableView&) {
    const bool searching = _lists.tableMode() == kSearchRow;
    if (QAction* add = taggedItem(menus().editMenu, Tag::EditMenu::addTrack)) {
        add->setEnabled(searching);
    }
    if (QAction* remove = taggedItem(menus().editMenu, Tag::EditMenu::removeTrack)) {
        remove->setEnabled(!searching);
    }
}

// "Title, Artist, 3:05", read out with "Playing" or "Paused" for the current track; its button
// named as the row's play button is.
TableRowDescription AppController::describeRow(TableView&, int row) {
    const TrackRef item = _lists.shownItem(row);
    if (!item) {
        return {};
    }
    QStringList parts;
    for (const std::optional<std::string>& part : {title(*item), artist(*item)}) {
        if (part && !part->empty()) {
            parts << text(part);
        }
    }
    if (const std::optional<std::int64_t> seconds = durationSeconds(*item)) {
        parts << QString::fromStdString(convertTime(static_cast<double>(*seconds)));
    }
    const TrackRef& current = _lists.current();
    const bool isCurrent = current && sameTrack(current, *item);
    const bool playing = isCurrent && _PC->isPlaying();
    return {
        .name = parts.join(QStringLiteral(", ")),
        .state = isCurrent ? (playing ? tr("Playing") : tr("Paused")) : QString(),
        .buttonName = PlayButtonCell::nameFor(playing),
    };
}

void AppController::pressRowButton(TableView&, int row) {
    log("Play");
    _failedInARow = 0;
    apply(_lists.playRow(row));
}

void AppController::apply(const TrackLists::Choice& choice) {
    // The listener's own choice: the last run's place is not looked for again.
    if (choice.kind != TrackLists::Choice::Kind::nothing) {
        _resumeFrom.reset();
    }
    switch (choice.kind) {
        case TrackLists::Choice::Kind::nothing:
            break;
        case TrackLists::Choice::Kind::toggle:
            toggle();
            break;
        case TrackLists::Choice::Kind::start:
            _playback->setLoading(true);
            _PC->play(url(*choice.track).value_or(std::string()));
            break;
    }
    // Playing a row may have made its list the played one, and a new track has a new next.
    prepareNext();
}

// Only ever the track next would choose: a prepared stream the listener's choice does not take is
// wasted, and one taken but not chosen would play the wrong track.
void AppController::prepareNext() {
    // The ready track's own stream is the one opened ahead.
    if (_PC->cued()) {
        return;
    }
    const TrackRef next = _lists.upcoming(settings()->shuffle(), settings()->repeat());
    _PC->prepare(next ? url(*next).value_or(std::string()) : std::string());
}

void AppController::toggle() {
    if (_PC->isPlaying()) {
        _PC->pause();
    } else {
        _PC->play();
    }
}

void AppController::play(QObject* sender) {
    if (qobject_cast<PlayButtonCell*>(sender)) {
        pressRowButton(*outlets().tableview, rowOfSender(sender));
        return;
    }
    log("Play");
    _failedInARow = 0;
    const bool hadTrack = _lists.current() != nullptr;
    const TrackLists::Choice choice = _lists.play(settings()->shuffle());
    if (!hadTrack && choice.track) {
        log(trackForLog(*choice.track));
    }
    apply(choice);
}

void AppController::next(QObject* sender) {
    if (sender != this) {
        _failedInARow = 0;
    }
    playNext("Next");
}

void AppController::playNext(const char* logLine) {
    log(logLine);
    apply(_lists.next(settings()->shuffle()));
}

void AppController::previous(QObject*) {
    log("Previous");
    _failedInARow = 0;
    apply(_lists.previous(settings()->shuffle()));
}

void AppController::nextTrack() {
    // A track played to its end: the list is alive, the count of dead ones starts again.
    _failedInARow = 0;
    next(this);
}

// The row of a row's button; for a menu item, the selected row.
int AppController::rowOfSender(QObject* sender) const {
    TableView* table = outlets().tableview;
    if (auto* view = qobject_cast<QWidget*>(sender)) {
        return table->rowForView(view);
    }
    return table->selectedRow();
}

void AppController::changeOwnListAtRowOf(QObject* sender, bool add,
                                         std::function<void(const TrackRef&)> done) {
    const TrackRef item = _lists.shownItem(rowOfSender(sender));
    const std::optional<std::int64_t> owner = item ? owner_id(*item) : std::nullopt;
    const std::optional<std::int64_t> track = item ? id(*item) : std::nullopt;
    if (!owner || !track) {
        return;
    }
    // One request at a time for a row: its button waits for the answer. A menu item is not held.
    QPointer<QWidget> button = qobject_cast<QWidget*>(sender);
    if (button) {
        button->setEnabled(false);
    }
    _vkCalls->changeList(
        add, *owner, *track, [this, add, item, button, done](const VkFailure& failure) {
            if (button) {
                button->setEnabled(true);
            }
            if (!failure) {
                _status->clear(StatusLine::Topic::change);
                done(item);
                return;
            }
            const QString reason = reasonOf(failure);
            if (reason.isEmpty()) {
                return;
            }
            const QString name = text(title(*item));
            _status->show(StatusLine::Topic::change,
                          add ? tr("“%1” could not be added: %2").arg(name, reason)
                              : tr("“%1” could not be removed: %2").arg(name, reason));
        });
}

void AppController::addTrack(QObject* sender) {
    log("AddtTrack");
    changeOwnListAtRowOf(sender, true, [this](const TrackRef& track) {
        // The row of the track now, wherever the table has moved it meanwhile.
        const int row = _lists.shownPosition(track.get());
        if (row < 0) {
            return;
        }
        if (TableRowView* rowView = outlets().tableview->rowViewAtRow(row)) {
            if (auto* add = taggedView<AddButtonCell>(rowView, Tag::SearchRow::add)) {
                add->setComplete();
            }
        }
    });
}

void AppController::removeTrack(QObject* sender) {
    log("RemoveTrack");
    changeOwnListAtRowOf(sender, false, [this](const TrackRef& track) {
        const int row = _lists.shownPosition(track.get());
        if (row < 0 || _lists.tableMode() != kMainRow) {
            return;
        }
        _lists.removeShownRow(row);
        prepareNext();
        outlets().tableview->removeRows({row}, TableView::RowAnimation::slideUp);
    });
}

void AppController::search(QObject*) {
    log("Search");
    const std::string query = outlets().searchField->text().toStdString();
    // A newer search, or the own list again, makes the answer of this one late: dropped.
    const int asked = ++_searches;
    _status->clear(StatusLine::Topic::search);
    if (query.empty()) {
        _lists.setTableMode(kMainRow);
        // The list as it was at once, the fresh one when VK answers.
        reloadTableSoon();
        loadMainPlaylist();
        return;
    }
    _lists.setTableMode(kSearchRow);
    _vkCalls->foundTracks(
        query, [this, asked, query](VkCalls::Tracks found, const VkFailure& failure) {
            if (asked != _searches) {
                return;
            }
            if (!found) {
                const QString reason = reasonOf(failure);
                if (!reason.isEmpty()) {
                    _status->show(StatusLine::Topic::search,
                                  tr("The search could not be done: %1").arg(reason));
                }
                return;
            }
            _lists.showSearchResults(trackList(std::move(*found)));
            reloadTableSoon();
            if (!_services.authorCredit.empty() && query == _services.authorCredit &&
                !_services.authorProfilePage.empty()) {
                _services.browser->openURL(_services.authorProfilePage);
            }
        });
}

void AppController::gotoCurrentTrack(QObject*) {
    log("Go to Current Track");
    selectCurrentRow();
}

void AppController::more(QObject* sender) {
    log("More");
    auto* button = qobject_cast<MoreButtonCell*>(sender);
    const int row = rowOfSender(sender);
    if (TableCellView* cell = outlets().tableview->cellViewAtRow(row)) {
        cell->slideCell(palette::kSlideDistance);
    }
    if (button) {
        button->mouseExited();
    }
}

void AppController::buyInItunec(QObject* sender) {
    log("Buy In Itunes");
    const TrackRef item = _lists.shownItem(rowOfSender(sender));
    if (!item) {
        return;
    }
    _services.browser->openURL(_services.trackPage +
                               "?artist=" + URLEncodedString(artist(*item).value_or("")) +
                               "&title=" + URLEncodedString(title(*item).value_or("")));
}

}  // namespace quorvi
