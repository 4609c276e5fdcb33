/*
 * Turns a switch's name and text value into a change of the sandbox's faults, and turns the faults
 * back into JSON and usage lines. One static table pairs each name with a kind, a help line, a
 * setter and a reader. applySwitch finds the row, parses the text as the kind asks and only then
 * runs the setter, so a refused value changes nothing. Setters go through sandbox.state(), while
 * readers look at a Faults the caller hands in. A new switch needs just a new row: parsing, JSON
 * and usage follow from its kind.
 */
#include "sandbox/Switches.h"

#include <charconv>
#include <functional>
#include <vector>

#include "sandbox/Library.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

// The kind settles how the value's text is parsed, whether the command line expects a value, and
// whether the JSON shows a number or a boolean. onOff and once are parsed alike; what makes a
// fault happen once is the code that shows it, as switchedFault in VkMethods.cpp clears its flag
// on use.
enum class Kind {
    seconds,  // a duration, 0 for none
    count,    // a number of calls, 0 for none
    onOff,    // on or off
    once,     // happens once, at the next call
};

// One row of the table. The name and help are bare pointers to string literals, so nothing here
// owns or frees them.
struct Switch {
    const char* name;
    Kind kind;
    const char* help;
    // Sets the value (0 or 1 for the on-off and once kinds).
    std::function<void(SandboxServer&, int)> set;
    // Takes the faults themselves, not the sandbox, so the caller chooses how they are fetched.
    std::function<int(const Faults&)> read;
};

// The bounds refuse typing slips such as an extra run of digits and keep every accepted value well
// inside an int: 86,400 seconds at most here.
constexpr int kMostSeconds = 24 * 60 * 60;
constexpr int kMostCalls = 1'000'000;

// A switch that only sets a member of the faults.
template <class Member>
Switch plain(const char* name, Kind kind, const char* help, Member Faults::*member) {
    // Member is deduced from the member pointer, and the casts both ways let one template serve
    // number and bool members alike: for a bool, 1 is stored as true and read back as 1.
    return Switch{name, kind, help,
                  [member](SandboxServer& sandbox, int value) {
                      sandbox.state().with([&](SandboxData& data) {
                          data.faults.*member = static_cast<Member>(value);
                          // Only gives the callback a result to return; nobody reads it.
                          return 0;
                      });
                  },
                  [member](const Faults& faults) { return static_cast<int>(faults.*member); }};
}

// A switch that takes a service's port away or brings it back.
Switch refusal(const char* name, const char* help, Service service, bool Faults::*member) {
    return Switch{
        name, Kind::onOff, help,
        [service, member](SandboxServer& sandbox, int value) {
            const bool refused = value != 0;
            const bool was =
                sandbox.state().with([&](SandboxData& data) { return data.faults.*member; });
            // Asking for the state it is already in leaves the port alone: a second "on" never
            // reaches setRefused.
            if (refused == was) {
                return;
            }
            // Marked before the port goes, so that nothing waits on the old listener.
            sandbox.state().with([&](SandboxData& data) { return data.faults.*member = refused; });
            sandbox.setRefused(service, refused);
        },
        [member](const Faults& faults) { return static_cast<int>(faults.*member); }};
}

// A switch that puts one of the odd tracks in the listener's list, or takes it out.
Switch oddTrack(const char* name, const char* help, OddTrack track, bool Faults::*member) {
    return Switch{name, Kind::onOff, help,
                  [track, member](SandboxServer& sandbox, int value) {
                      // Fetched before entering the state, so the callback below needs nothing
                      // more from the sandbox.
                      const std::string streams = sandbox.streamsBaseUrl();
                      sandbox.state().with([&](SandboxData& data) {
                          data.faults.*member = value != 0;
                          // The flag and the list change in one callback, so that they move
                          // together.
                          showOddTrack(data, streams, track, value != 0);
                          return 0;
                      });
                  },
                  [member](const Faults& faults) { return static_cast<int>(faults.*member); }};
}

// Built on the first call and kept until the program ends, which is why find may hand out pointers
// into it. Names must stay unique, since the first match wins, and the order of rows is the order
// of the usage text.
const std::vector<Switch>& switches() {
    static const std::vector<Switch> table{
        plain("vk-hold", Kind::seconds, "every VK method answer waits SECONDS",
              &Faults::vkHoldSeconds),
        Switch{"vk-revoke-after", Kind::count,
               "after COUNT more VK calls every token is revoked: error 5 from then on",
               [](SandboxServer& sandbox, int value) {
                   // Here 0 doesn't switch the fault off: it makes the next counted VK call revoke
                   // the tokens. With COUNT 2, two calls pass (2, 1, 0) and the third finds them
                   // revoked. VkMethods.cpp then stores -1, meaning not armed.
                   sandbox.state().with(
                       [&](SandboxData& data) { return data.faults.vkCallsBeforeRevoke = value; });
               },
               [](const Faults& faults) { return faults.vkCallsBeforeRevoke; }},
        plain("vk-too-many-requests", Kind::once, "the next VK call answers error 6",
              &Faults::vkTooManyRequestsOnce),
        plain("vk-captcha", Kind::once, "the next VK call answers error 14 (captcha needed)",
              &Faults::vkCaptchaOnce),
        plain("vk-down", Kind::onOff,
              "VK's methods are cut off before any answer, as with no network (sign-in pages "
              "and the control endpoint stay)",
              &Faults::vkDown),
        refusal("lastfm-refuse", "Last.fm's port refuses connections", Service::lastfm,
                &Faults::lastfmRefused),
        plain("lastfm-hold", Kind::seconds, "every Last.fm answer waits SECONDS",
              &Faults::lastfmHoldSeconds),
        plain("lastfm-error16", Kind::count,
              "the next COUNT Last.fm calls answer error 16 (temporarily unavailable)",
              &Faults::lastfmTemporaryErrors),
        plain("lastfm-daily-limit", Kind::count,
              "the next COUNT scrobbles are answered as ignored past the daily limit (code 5) "
              "and not taken",
              &Faults::lastfmDailyLimit),
        plain("lastfm-session-invalid", Kind::onOff,
              "every Last.fm session key is refused with error 9 (invalid session key)",
              &Faults::lastfmSessionInvalid),
        refusal("streams-refuse",
                "the streams' port refuses connections and cuts the transfers under way",
                Service::streams, &Faults::streamsRefused),
        plain("streams-hold", Kind::seconds, "a stream sends nothing for SECONDS",
              &Faults::streamsHoldSeconds),
        plain("streams-expire", Kind::seconds,
              "stream addresses handed out from now on answer 403 after SECONDS",
              &Faults::streamsExpireSeconds),
        plain("huge-covers", Kind::onOff, "covers decode to 5000 by 5000 pixels",
              &Faults::hugeCovers),
        oddTrack("ogg-without-ranges",
                 "the list begins with an Ogg track served without byte "
                 "ranges",
                 OddTrack::oggWithoutRanges, &Faults::oggWithoutRanges),
        oddTrack("hls", "the list begins with a track served as HLS (.m3u8 and segments)",
                 OddTrack::hls, &Faults::hls),
    };
    return table;
}

// Null when no row has that exact name; case counts.
const Switch* find(const std::string& name) {
    for (const Switch& s : switches()) {
        if (name == s.name) {
            return &s;
        }
    }
    return nullptr;
}

// Takes the text only if all of it is a number from 0 to `most`. "12s" fails because parsing stops
// before the end, "-5" parses but is below 0, and a number too large for an int comes back as an
// error.
std::optional<int> number(const std::string& text, int most) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > most) {
        return std::nullopt;
    }
    return value;
}

// An empty text means on, so that a switch can be named without a value. Other spellings, "ON"
// included, are refused.
std::optional<int> onOff(const std::string& text) {
    if (text.empty() || text == "on" || text == "1" || text == "true") {
        return 1;
    }
    if (text == "off" || text == "0" || text == "false") {
        return 0;
    }
    return std::nullopt;
}

}  // namespace

// An empty result means the switch was set; otherwise the text says what was wrong.
std::optional<std::string> applySwitch(SandboxServer& sandbox, const std::string& name,
                                       const std::string& value) {
    const Switch* found = find(name);
    if (!found) {
        return "no such switch: " + name;
    }
    std::optional<int> parsed;
    switch (found->kind) {
        case Kind::seconds:
            parsed = number(value, kMostSeconds);
            break;
        case Kind::count:
            parsed = number(value, kMostCalls);
            break;
        case Kind::onOff:
        case Kind::once:
            parsed = onOff(value);
            break;
    }
    if (!parsed) {
        return name + ": not a value it takes: " + value;
    }
    // Reached only with a parsed value, so the setter can rely on 0 or 1 for the on-off and once
    // kinds and on the bounds above for the rest.
    found->set(sandbox, *parsed);
    return std::nullopt;
}

bool isSwitch(const std::string& name) {
    return find(name) != nullptr;
}

// Also false for an unknown name, so a caller that must tell the two apart needs isSwitch.
bool switchTakesValue(const std::string& name) {
    const Switch* found = find(name);
    return found && (found->kind == Kind::seconds || found->kind == Kind::count);
}

// A once switch shows true until the fault has been used up, and vk-revoke-after can show -1, when
// no revoking is pending.
nlohmann::json switchValues(const Faults& faults) {
    nlohmann::json values = nlohmann::json::object();
    for (const Switch& s : switches()) {
        const int value = s.read(faults);
        if (s.kind == Kind::onOff || s.kind == Kind::once) {
            values[s.name] = value != 0;
        } else {
            values[s.name] = value;
        }
    }
    return values;
}

std::string switchUsage() {
    std::string usage;
    for (const Switch& s : switches()) {
        std::string option = std::string("  --") + s.name;
        if (s.kind == Kind::seconds) {
            option += " SECONDS";
        } else if (s.kind == Kind::count) {
            option += " COUNT";
        }
        // Pads the option so the help starts at column 32: "  --vk-hold SECONDS" is 19 characters
        // and gets 13 spaces. An option of 31 or more would still get two spaces and push its help
        // to the right.
        option.resize(std::max<std::size_t>(option.size() + 2, 32), ' ');
        usage += option + s.help + "\n";
    }
    return usage;
}

}  // namespace quorvi::sandbox
