#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvi::sandbox {

class SandboxServer;
struct Faults;

// The faults the sandbox can be told to show, each by name, from its command line
// (`--<name> [value]`) or while it runs (POST /_control/<name> with the value as the body).
//
// Sets one; says why when the name or the value is not one of these.
std::optional<std::string> applySwitch(SandboxServer& sandbox, const std::string& name,
                                       const std::string& value);

// Whether `name` is a switch that takes a value on the command line (seconds or a count); the
// others are on when named.
bool switchTakesValue(const std::string& name);
bool isSwitch(const std::string& name);

// Every switch and its current value.
nlohmann::json switchValues(const Faults& faults);

// The switches' lines of the usage text.
std::string switchUsage();

}  // namespace quorvi::sandbox
