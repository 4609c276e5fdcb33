#include "sandbox/SignInPages.h"

#include <httplib.h>

#include <cctype>
#include <string>
#include <string_view>

#include "sandbox/RelayPage.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

// The published relay page opens the real app's scheme; the sandbox stands in for the demo, so it
// serves the page opening the demo's scheme, and Last.fm's callback registered for the demo's key
// is the demo's scheme too. A sign-in meant for one variant never reaches the other.
constexpr std::string_view kPublishedScheme = "com.zandel.quorvi://";
constexpr std::string_view kDemoScheme = "com.zandel.quorvi.sandbox://";

std::string withDemoScheme(std::string_view published) {
    std::string text(published);
    for (std::size_t at = text.find(kPublishedScheme); at != std::string::npos;
         at = text.find(kPublishedScheme, at + kDemoScheme.size())) {
        text.replace(at, kPublishedScheme.size(), kDemoScheme);
    }
    return text;
}

// A value as it may stand in an address: only letters, digits and "-._~" as they are.
std::string encoded(std::string_view value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', kDigits[c >> 4], kDigits[c & 0xf]};
        }
    }
    return out;
}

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
    // Like VK, hand the state the application sent back with the result, so it can tell its own
    // sign-in from one it never started.
    const std::string state = request.has_param("state")
                                  ? "&state=" + encoded(request.get_param_value("state"))
                                  : std::string();
    if (request.get_param_value("response_type") != "token") {
        return response.set_redirect(
            relayPage +
            "#error=unsupported_response_type&error_description=Only+token+is+supported" + state);
    }
    const std::string token = sandbox.state().issueVkToken();
    const auto userId = sandbox.state().with([](const SandboxData& data) { return data.userId; });
    // A token with the offline scope never expires, which VK writes as 0.
    const bool offline = request.get_param_value("scope").find("offline") != std::string::npos;
    response.set_redirect(relayPage + "#access_token=" + token + "&expires_in=" +
                          (offline ? "0" : "86400") + "&user_id=" + std::to_string(userId) +
                          state);
}

void lastfmAuthorize(SandboxServer& sandbox, const httplib::Request& request,
                     httplib::Response& response) {
    if (request.get_param_value("api_key") != sandbox.options().lastfmApiKey) {
        return refuse(response, "Invalid API key.");
    }
    // Always the registered callback: an address named in the request could carry the token away.
    response.set_redirect(std::string(kDemoScheme) + "?token=" + sandbox.state().issueLastfmToken());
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
        static const std::string script = withDemoScheme(kRelayPageScript);
        serveRelayPage(response, script, "text/javascript; charset=utf-8");
    });
    // The browser keeps the fragment across the redirect.
    http.Get("/auth", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/auth/", 301);
    });
}

}  // namespace quorvi::sandbox
