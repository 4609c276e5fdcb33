// quorvi-demo-seed: gives the demo's settings a Last.fm account, for trying scrobbles against the
// sandbox before Quorvi can authorise Last.fm itself: the session key goes to the demo's keyring
// items, the user name and both report switches to its settings. Only the demo's settings are
// reachable from here.
#include <cstdio>
#include <string>
#include <string_view>

#include "settings/Settings.h"

int main(int argc, char** argv) {
    std::string session, name;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (arg == "--lastfm-session") {
            session = argv[i + 1];
        } else if (arg == "--lastfm-name") {
            name = argv[i + 1];
        }
    }
    if (session.empty() || name.empty() || argc != 5) {
        std::fputs("usage: quorvi-demo-seed --lastfm-session KEY --lastfm-name NAME\n", stderr);
        return 2;
    }
    quorvi::Settings::configureSharedInstance(&quorvi::Settings::buildOptions);
    quorvi::Settings* settings = quorvi::Settings::sharedInstance();
    auto record = settings->settings();
    record->setSessionLastfm(session);
    record->setNameLastfm(name);
    record->setNowPlayingTrackLastfm(true);
    record->setScrobbleTrackLastfm(true);
    settings->saveSettings();
    // Read back as the demo will: without a Secret Service the key lives only in this process.
    quorvi::Settings stored(quorvi::Settings::buildOptions());
    if (stored.settings()->sessionLastfm() != session) {
        std::fputs("quorvi-demo-seed: no keyring to keep the Last.fm session in\n", stderr);
        return 1;
    }
    std::printf("quorvi-demo-seed: Last.fm account %s with now playing and scrobbles on\n",
                name.c_str());
    return 0;
}
