// AppController: the player's reports shown in the controls, Last.fm and notifications.
#include "app/AppController.h"

namespace quorvi {

// Nothing plays before the lists can choose a track; the reports come with them.
void AppController::durationTrack(double) {}
void AppController::isPlayerPlaying(bool) {}
void AppController::bufferingTrack(double) {}
void AppController::runtimeTrack(double, const std::string&, bool) {}
void AppController::nextTrack() {}

}  // namespace quorvi
