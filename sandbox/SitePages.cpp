#include "sandbox/SitePages.h"

#include <httplib.h>

#include <string>

namespace quorvi::sandbox {
namespace {

// Fixed text only: nothing of the request (a track's artist and title, say) is written back.
httplib::Server::Handler standIn(const std::string& name) {
    const std::string page = "<!doctype html><meta charset=\"utf-8\"><title>" + name +
                             "</title>\n<h1>" + name +
                             "</h1>\n<p>This page stands in for the real one while you try "
                             "Quorvi against quorvi-sandbox.</p>\n";
    return [page](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html; charset=utf-8");
    };
}

}  // namespace

void registerSitePages(httplib::Server& http) {
    http.Get("/", standIn("Quorvi"));
    http.Get("/track", standIn("Quorvi: this track"));
    http.Get("/support", standIn("Quorvi support"));
    http.Get(R"(/vk/.*)", standIn("VK"));
    http.Get(R"(/lastfm/.*)", standIn("Last.fm"));
}

}  // namespace quorvi::sandbox
