#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quorvi::sandbox {

// The most a form may weigh: far above Last.fm's 50 scrobbles of long names, low enough that a
// runaway client is refused.
constexpr std::size_t kMostFormBytes = 1 << 20;

// The fields of an application/x-www-form-urlencoded body, decoded ("+" is a space).
std::multimap<std::string, std::string> formFields(std::string_view body);

// Routes POSTs to `handler` with the body and its form fields read in, up to kMostFormBytes
// (413 past it). The HTTP library, as Debian builds it, refuses a form past 8 KB on its own with
// a bound compiled into the library, which no definition of ours reaches.
void postForms(httplib::Server& http, const std::string& pattern,
               std::function<void(const httplib::Request&, httplib::Response&)> handler);

}  // namespace quorvi::sandbox
