#pragma once

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

class SandboxServer;

// The services' sign-in pages, which grant at once and send the browser back the way VK and
// Last.fm do:
//   /authorize?client_id=…&redirect_uri=<relay page>&response_type=token
//       → <relay page>#access_token=…&expires_in=…&user_id=…[&state=<the request's state>]
//   /api/auth/?api_key=…  → com.zandel.quorvi.sandbox://?token=…
// and the relay page itself under /auth/, opening the demo's scheme. Tokens they issue go into the
// sandbox's state.
void registerSignInPages(httplib::Server& http, SandboxServer& sandbox);

}  // namespace quorvi::sandbox
