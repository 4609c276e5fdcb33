#pragma once

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

class SandboxServer;

// Where a test or a listener trying Quorvi tells the running sandbox what to do, and reads back
// what it was sent. Answered only to 127.0.0.1.
inline constexpr const char* kControlPath = "/_control/";

// POST /_control/<switch> (the value as the body): sets a switch, answers every switch's value.
// GET /_control/switches: every switch's value.
// GET /_control/scrobbles: every scrobble taken — artist, track, timestamp, account and how many
// times it was sent — in the order first taken.
// GET /_control/now-playing: every now-playing report — artist, track, duration, account.
void registerControl(httplib::Server& http, SandboxServer& sandbox);

}  // namespace quorvi::sandbox
