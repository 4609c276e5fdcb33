#pragma once

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

// Plain stand-ins for the web pages the demo opens in the browser: the maker's home, track and
// support pages, and VK's and Last.fm's web sites (profiles included).
void registerSitePages(httplib::Server& http);

}  // namespace quorvi::sandbox
