#include "sandbox/SignInPages.h"

#include <httplib.h>

#include <string>

#include "sandbox/RelayPage.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

// Where Last.fm sends the browser once access is granted: the callback registered for the API key.
constexpr const char* kLastfmCallback = "com.zandel.quorvi://";

// A page for a request the services refuse without sending the browser anywhere. Fixed text only:
// nothing from the request is written into it.
void refuse(httplib::Response& response, const std::string& reason) {
    response.status = 400;
    response.set_content(
        "<!doctype html><meta charset=\"utf-8\"><title>Sign-in refused</title>\n"
        "<h1>Sign-in refused</h1>\n<p>" +
            reason + "</p>\n",
        "text/html; charset=utf-8");
}

void vkAuthorize(SandboxServer& sandbox, const httplib::Request& request,
                 httplib::Response& response) {
    // Like VK, send nothing to an address that is not registered for the application: the
    // access token would go with it.
    if (request.get_param_value("client_id") != sandbox.options().vkAppId) {
        return refuse(response, "Unknown application.");
    }
    const std::string relayPage = sandbox.baseUrl() + "/auth/";
    if (request.get_param_value("redirect_uri") != relayPage) {
        return refuse(response, "This redirect address is not registered for the application.");
    }
    if (request.get_param_value("response_type") != "token") {
        return response.set_redirect(
            relayPage +
            "#error=unsupported_response_type&error_description=Only+token+is+supported");
    }
    const std::string token = sandbox.state().issueVkToken();
    const auto userId = sandbox.state().with([](const SandboxData& data) { return data.userId; });
    // A token with the offline scope never expires, which VK writes as 0.
    const bool offline = request.get_param_value("scope").find("offline") != std::string::npos;
    response.set_redirect(relayPage + "#access_token=" + token + "&expires_in=" +
                          (offline ? "0" : "86400") + "&user_id=" + std::to_string(userId));
}

void lastfmAuthorize(SandboxServer& sandbox, const httplib::Request& request,
                     httplib::Response& response) {
    if (request.get_param_value("api_key") != sandbox.options().lastfmApiKey) {
        return refuse(response, "Invalid API key.");
    }
    // Always the registered callback: an address named in the request could carry the token away.
    response.set_redirect(std::string(kLastfmCallback) +
                          "?token=" + sandbox.state().issueLastfmToken());
}

void serveRelayPage(httplib::Response& response, std::string_view content, const char* type) {
    response.set_content(content.data(), content.size(), type);
    response.set_header("Cache-Control", "no-store");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Content-Security-Policy", "default-src 'none'; script-src 'self'");
}

}  // namespace

void registerSignInPages(httplib::Server& http, SandboxServer& sandbox) {
    http.Get("/authorize",
             [&sandbox](const httplib::Request& request, httplib::Response& response) {
                 vkAuthorize(sandbox, request, response);
             });
    http.Get("/api/auth/",
             [&sandbox](const httplib::Request& request, httplib::Response& response) {
                 lastfmAuthorize(sandbox, request, response);
             });

    auto page = [](const httplib::Request&, httplib::Response& response) {
        serveRelayPage(response, kRelayPageHtml, "text/html; charset=utf-8");
    };
    http.Get("/auth/", page);
    http.Get("/auth/index.html", page);
    http.Get("/auth/relay.js", [](const httplib::Request&, httplib::Response& response) {
        serveRelayPage(response, kRelayPageScript, "text/javascript; charset=utf-8");
    });
    // The browser keeps the fragment across the redirect.
    http.Get("/auth", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/auth/", 301);
    });
}

}  // namespace quorvi::sandbox
