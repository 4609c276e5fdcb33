#pragma once

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

class SandboxServer;

// Last.fm's web service, under /2.0/ (GET and POST).
void registerLastfmMethods(httplib::Server& http, SandboxServer& sandbox);

}  // namespace quorvi::sandbox
