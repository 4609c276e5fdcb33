#pragma once

#include <QAbstractButton>
#include <QLineEdit>

#include "AppFixture.h"
#include "controls/PlayButtonCell.h"
#include "controls/Sliders.h"
#include "controls/TableCellView.h"
#include "controls/TextField.h"
#include "controls/TransportButtons.h"

namespace quorvi::test {

// The controller signed in to the sandbox with the listener's list on screen. The sandbox's list:
// rows 0-5 play (1 s, 2 s, 3 s, 31 s, 200 s, 500 s), row 6's stream is missing and row 7's is not
// audio.
class ListFixture : public AppFixture {
protected:
    static constexpr int kRows = 8;
    static constexpr const char* kSession = "sandbox-session-key";

    // Signed in, started, and the rows made.
    void startSignedIn() {
        openSignedIn();
        ASSERT_TRUE(QTest::qWaitFor([&] { return o().tableview->numberOfRows() > 0; }, 10000));
        settle();
    }
    // The window shown with a VK account stored; the list is asked for, not waited for.
    void openSignedIn() {
        settings->settings()->setToken(sandbox.state().issueVkToken());
        settings->settings()->setUser_id(100500);
        settings->saveSettings();
        window = std::make_unique<MainWindow>();
        window->setGeometry(100, 80, 300, 600);
        controller = std::make_unique<AppController>(services(), *window);
        window->show();
    }

    // A Last.fm session the sandbox knows, with both reports switched on.
    void signInToLastfm() {
        sandbox.state().with(
            [](auto& data) { return data.lastfmSessions[kSession] = data.lastfmUserName; });
        auto s = settings->settings();
        s->setSessionLastfm(kSession);
        s->setNameLastfm("sandra-boxley");
        s->setNowPlayingTrackLastfm(true);
        s->setScrobbleTrackLastfm(true);
        settings->saveSettings();
    }

    PlayButtonCell* rowPlayButton(int row) const {
        TableCellView* cell = o().tableview->cellViewAtRow(row);
        return cell ? taggedView<PlayButtonCell>(cell, Tag::Cell::play) : nullptr;
    }
    QString rowText(int row, int tag) const {
        TableCellView* cell = o().tableview->cellViewAtRow(row);
        auto* field = cell ? taggedView<TextField>(cell, tag) : nullptr;
        return field ? field->stringValue() : QString();
    }
    void clickRowPlay(int row) {
        PlayButtonCell* button = rowPlayButton(row);
        ASSERT_NE(button, nullptr) << "row " << row << " is not on screen";
        button->click();
    }
    // The action of a menu item, as a click on it sends it.
    void trigger(QMenu* menu, const char* action) {
        for (QAction* item : menu->actions()) {
            if (item->property("action").toString() == QLatin1String(action)) {
                item->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no item sends " << action;
    }

    // "Долгая мелодия" (500 s) playing, and its time slider dragged from near its start to the
    // middle, the button still down: release it with releaseTimeSlider.
    RuntimeSlider* dragTimeSliderOfLongTrack() {
        clickRowPlay(5);
        EXPECT_TRUE(waitForPlaying("Долгая мелодия"));
        auto* slider = taggedView<RuntimeSlider>(o().BottomControls1, Tag::TimeRow::runtimeSlider);
        slider->resize(200, 20);
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseMove(slider, QPoint(100, 10));
        return slider;
    }
    static void releaseTimeSlider(RuntimeSlider* slider) {
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(100, 10));
    }

    const TrackRef& current() const { return controller->lists().current(); }
    std::string currentTitle() const {
        return current() ? title(*current()).value_or("") : std::string();
    }
    std::string shownTitle(int row) const {
        TrackRef item = controller->lists().shownItem(row);
        return item ? title(*item).value_or("") : std::string();
    }
    int currentRow() const { return controller->lists().shownPosition(current().get()); }

    // The title shown at rest: it changes when a track has started.
    QString shownTrackTitle() const {
        return taggedView<TextField>(o().Controls1, Tag::TrackInfo::title)->stringValue();
    }
    bool playing() const { return controller->PC().player().rate() == 1.0; }
    // What the player last reported, as the transport button shows it.
    bool reportedPlaying() const {
        return taggedView<PlayButton>(o().Controls2, Tag::Transport::play)->pause();
    }
    // The track with this title has started and plays.
    bool waitForPlaying(const std::string& trackTitle, int ms = 10000) {
        return QTest::qWaitFor(
            [&] {
                return currentTitle() == trackTitle &&
                       shownTrackTitle() == QString::fromStdString(trackTitle) && playing() &&
                       reportedPlaying();
            },
            ms);
    }
    // The query typed into the search field and sent, and its results shown.
    void searchFor(const QString& query) {
        o().searchField->setText(query);
        controller->search(o().searchField);
        waitForAnswers();
    }
    bool waitForPaused(int ms = 5000) {
        return QTest::qWaitFor([&] { return !playing() && !reportedPlaying(); }, ms);
    }

    std::size_t nowPlayingReports() {
        return sandbox.state().with([](auto& data) { return data.lastfmNowPlaying.size(); });
    }
    std::size_t scrobbles() {
        return sandbox.state().with([](auto& data) { return data.lastfmScrobbles.size(); });
    }
    std::vector<std::string> nowPlayingTitles() {
        return sandbox.state().with([](auto& data) {
            std::vector<std::string> titles;
            for (auto& report : data.lastfmNowPlaying) {
                titles.push_back(report["track"]);
            }
            return titles;
        });
    }
};

}  // namespace quorvi::test
