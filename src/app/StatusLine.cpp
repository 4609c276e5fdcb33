/*
 * Keeps the standing problems in order of arrival and emits changed() after an edit to that list,
 * so views can read shown() again.
 */
#include "app/StatusLine.h"

#include <algorithm>

#include "base/Log.h"

namespace quorvi {

void StatusLine::show(Topic topic, const QString& text, Action action) {
    const Problem problem{topic, text, action};
    if (shown() && *shown() == problem) {
        return;
    }
    // Erasing before appending moves a repeated topic to the end: list, search, then a new list
    // problem leaves search, list.
    std::erase_if(_problems, [topic](const Problem& p) { return p.topic == topic; });
    _problems.push_back(problem);
    log("Status: " + text.toStdString());
    emit changed();
}

void StatusLine::clear(Topic topic) {
    if (std::erase_if(_problems, [topic](const Problem& p) { return p.topic == topic; }) > 0) {
        emit changed();
    }
}

void StatusLine::dismiss() {
    if (!_problems.empty()) {
        _problems.pop_back();
        emit changed();
    }
}

}  // namespace quorvi
