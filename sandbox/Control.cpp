/*
 * Lets a local caller change the sandbox's switches and read back its state as JSON over HTTP. A
 * POST trims its value, hands it to the sandbox and then answers with the switches as they now
 * stand, or with the reason for a refusal. The GET routes share one wrapper that checks the
 * caller's address and runs a plain function over the sandbox's data. The handlers hold a
 * reference to the sandbox, so it must outlive the server's use of them.
 */
#include "sandbox/Control.h"

#include <httplib.h>

#include <string>

#include "sandbox/SandboxServer.h"
#include "sandbox/Switches.h"

namespace quorvi::sandbox {
namespace {

using nlohmann::json;

void answerJson(httplib::Response& response, const json& body, int status = 200) {
    response.status = status;
    response.set_content(body.dump(2) + "\n", "application/json");
}

// The port listens on 127.0.0.1 only; this says so again where it matters most.
bool fromThisMachine(const httplib::Request& request, httplib::Response& response) {
    // The text must match exactly, so a caller arriving as ::1 is refused as well.
    if (request.remote_addr == "127.0.0.1") {
        return true;
    }
    answerJson(response, json{{"error", "the control endpoint answers only 127.0.0.1"}}, 403);
    return false;
}

// Drops the line end that a body often carries, which would otherwise be part of the value. Blank
// text has no first character to keep and gives an empty string.
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

json scrobbles(const SandboxData& data) {
    json list = json::array();
    for (const TakenScrobble& taken : data.scrobblesTaken) {
        list.push_back({{"artist", taken.artist},
                        {"track", taken.track},
                        {"timestamp", taken.timestamp},
                        {"account", taken.account},
                        {"times", taken.times}});
    }
    return list;
}

json nowPlaying(const SandboxData& data) {
    json list = json::array();
    for (const auto& report : data.lastfmNowPlaying) {
        // A field the report lacks reads as an empty string, so each entry in the list has the
        // same four keys.
        auto value = [&](const char* name) {
            auto found = report.find(name);
            return found == report.end() ? std::string() : found->second;
        };
        // The report carries a session key, not an account, so the account is looked up by it. An
        // unknown or absent key leaves the account empty unless a session is stored under that
        // very text.
        auto account = data.lastfmSessions.find(value("sk"));
        list.push_back({{"artist", value("artist")},
                        {"track", value("track")},
                        {"duration", value("duration")},
                        {"account", account == data.lastfmSessions.end() ? "" : account->second}});
    }
    return list;
}

}  // namespace

void registerControl(httplib::Server& http, SandboxServer& sandbox) {
    const std::string base = kControlPath;
    // The captured part is the switch's name. The base already ends in a slash, so the pattern
    // follows it directly.
    http.Post(base + "([a-z0-9-]+)", [&sandbox](const httplib::Request& request,
                                                httplib::Response& response) {
        if (!fromThisMachine(request, response)) {
            return;
        }
        // A value parameter wins over the body whenever it is present, even if it is empty.
        const std::string value =
            trimmed(request.has_param("value") ? request.get_param_value("value") : request.body);
        if (auto refused = sandbox.setSwitch(request.matches[1], value)) {
            answerJson(response, json{{"error", *refused}}, 400);
            return;
        }
        answerJson(response, sandbox.state().with([](const SandboxData& data) {
            return switchValues(data.faults);
        }));
    });
    // Takes a plain function pointer, which lambdas without captures convert to. The returned
    // handler keeps its own copy of the pointer, so it stays usable after this function returns.
    auto readBack = [&sandbox](json (*read)(const SandboxData&)) {
        return [&sandbox, read](const httplib::Request& request, httplib::Response& response) {
            if (fromThisMachine(request, response)) {
                answerJson(response, sandbox.state().with(
                                         [read](const SandboxData& data) { return read(data); }));
            }
        };
    };
    http.Get(base + "switches",
             readBack([](const SandboxData& data) { return switchValues(data.faults); }));
    http.Get(base + "scrobbles", readBack(scrobbles));
    http.Get(base + "now-playing", readBack(nowPlaying));
}

}  // namespace quorvi::sandbox
