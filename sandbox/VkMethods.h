#pragma once

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

class SandboxServer;

// The VK web API's methods, under /method/<name>.
void registerVkMethods(httplib::Server& http, SandboxServer& sandbox);

}  // namespace quorvi::sandbox
