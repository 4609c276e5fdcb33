#pragma once

#include <QObject>
#include <QString>
#include <vector>

namespace quorvi {

// What went wrong that the listener can see and act on, one quiet line of it: the newest problem
// still standing shows; it goes when it is mended, or when the listener dismisses it. Each topic
// holds one problem at a time, so a newer one of the same topic replaces the older.
class StatusLine : public QObject {
    Q_OBJECT
public:
    enum class Topic {
        list,      // the listener's list: not loaded, or shown from the cache while offline
        search,    // a search that failed
        change,    // adding or removing a track
        playback,  // nothing of the list plays
        streams,   // the stream server or the network is down
    };
    // What the line's button does; none shows no button.
    enum class Action { none, retry };

    struct Problem {
        Topic topic;
        QString text;
        Action action = Action::none;
        bool operator==(const Problem&) const = default;
    };

    using QObject::QObject;

    void show(Topic topic, const QString& text, Action action = Action::none);
    // The problem of this topic is mended.
    void clear(Topic topic);
    // The listener put away the problem shown; the one before it, if any, shows.
    void dismiss();

    // The problem shown, or none.
    const Problem* shown() const { return _problems.empty() ? nullptr : &_problems.back(); }

signals:
    // What shows changed.
    void changed();

private:
    // Oldest first: the last one shows.
    std::vector<Problem> _problems;
};

}  // namespace quorvi
