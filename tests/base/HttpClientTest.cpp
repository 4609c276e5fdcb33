/*
 * Runs the HTTP client against small servers on the same machine and checks what it reports:
 * status and body, or the kind of failure. The servers answer, redirect, send too much or stay
 * silent, so each limit is met by a real transfer. Further tests cover ending transfers from
 * another thread, telling web addresses apart and accepting a fetched picture. Servers count their
 * hits where a test has to show whether a request was made.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "SilentServer.h"
#include "base/AbandonableHttpClient.h"
#include "base/CurlHttpClient.h"
#include "base/PictureFetch.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using Failure = HttpResponse::Failure;

// Begins with the PNG signature and goes on with filler: enough to be taken for a picture, though
// it could not be drawn.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p');

class CurlHttpClientTest : public ::testing::Test {
protected:
    static void routes(httplib::Server& s) {
        s.Get("/hello", [](const auto&, auto& res) { res.set_content("hello", "text/plain"); });
        s.Get("/missing", [](const auto&, auto& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        // Sends back the content type and the body with a bar between them, so one answer shows
        // both.
        s.Post("/echo", [](const httplib::Request& req, auto& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        s.Get("/bytes/(\\d+)", [](const httplib::Request& req, auto& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
        });
        // No Content-Length: the size is only known as the body arrives.
        s.Get("/chunked/(\\d+)", [](const httplib::Request& req, auto& res) {
            // Shared because the provider is called again and again after this handler has
            // returned, and the count has to last from call to call.
            auto left = std::make_shared<std::size_t>(std::stoul(req.matches[1]));
            res.set_chunked_content_provider("text/plain", [left](std::size_t, auto& sink) {
                const std::size_t piece = std::min<std::size_t>(*left, 64 * 1024);
                // Nothing left: done() ends the chunked body. Without it the client would go on
                // waiting for more.
                if (piece == 0) {
                    sink.done();
                    return true;
                }
                *left -= piece;
                // Passes on whether the write went through, so that the provider stops once the
                // client has hung up at its cap.
                return sink.write(std::string(piece, 'x').data(), piece);
            });
        });
        s.Get("/to-hello", [](const auto&, auto& res) { res.set_redirect("/hello"); });
        s.Get("/to-file", [](const auto&, auto& res) { res.set_redirect("file:///etc/passwd"); });
        s.Get("/to-ftp", [](const auto&, auto& res) { res.set_redirect("ftp://127.0.0.1/x"); });
    }

    test::LoopbackServer server{routes};
    CurlHttpClient http;
    // The tests of the cap count on exactly 1024 bytes.
    HttpLimits limits{5s, 1024};
};

TEST_F(CurlHttpClientTest, AnswersCarryTheirStatusAndWholeBody) {
    HttpResponse ok = http.get(server.url("/hello"), limits);
    EXPECT_TRUE(ok.successful());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "hello");

    HttpResponse missing = http.get(server.url("/missing"), limits);
    // A 404 is still an answer: it was received, with its body, but is not a success.
    EXPECT_TRUE(missing.received());
    EXPECT_FALSE(missing.successful());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "nope");
}

// curl is set up at the first exchange or by a preload (each test is a process of its own): ones
// that come on several threads while it is set up all wait for it and go through.
TEST_F(CurlHttpClientTest, ExchangesOnSeveralThreadsWhileTheLibraryIsSetUpAllGoThrough) {
    CurlHttpClient::preload();
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i) {
        // The threads borrow the test's locals by reference, so they are joined before the count
        // is read and the locals go away.
        threads.emplace_back([&] {
            if (http.get(server.url("/hello"), limits).body == "hello") {
                ++answered;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(answered, 4);
}

TEST_F(CurlHttpClientTest, PostSendsTheFormAsTheBodyWithTheFormContentType) {
    HttpResponse answer = http.postForm(server.url("/echo"), "a=1&b=%26%3D", limits);
    ASSERT_TRUE(answer.successful());
    // Cuts at the first semicolon, so parameters after the type, such as a charset, do not matter.
    EXPECT_EQ(answer.body.substr(0, answer.body.find(';')), "application/x-www-form-urlencoded");
    // The escapes must arrive as they were given, neither decoded nor encoded a second time.
    EXPECT_EQ(answer.body.substr(answer.body.find('|') + 1), "a=1&b=%26%3D");
}

TEST_F(CurlHttpClientTest, ABodyPastTheCapIsAFailureWhetherOrNotItsSizeIsAnnounced) {
    struct Case {
        const char* path;
        Failure failure;
    };
    // The cap itself is still allowed: 1024 bytes pass and 1025 fail. The largest body spans many
    // pieces, so the transfer has to be cut while it runs.
    const Case cases[] = {
        {"/bytes/1024", Failure::none},           {"/bytes/1025", Failure::tooLarge},
        {"/chunked/1024", Failure::none},         {"/chunked/1025", Failure::tooLarge},
        {"/chunked/20000000", Failure::tooLarge},
    };
    for (const Case& c : cases) {
        HttpResponse answer = http.get(server.url(c.path), limits);
        EXPECT_EQ(answer.failure, c.failure) << c.path;
        // Holds for the failures too: whatever is kept of a body that is too large stays within
        // the cap.
        EXPECT_LE(answer.body.size(), limits.maxBodyBytes) << c.path;
    }
}

TEST_F(CurlHttpClientTest, OnlyHttpAndHttpsAreSpokenRedirectsIncluded) {
    // These fail before any transfer. The list includes addresses without a host and one without a
    // scheme, which curl by itself would take as HTTP.
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                                "", "http://", "javascript:alert(1)", "127.0.0.1/hello"}) {
        EXPECT_EQ(http.get(address, limits).failure, Failure::badAddress) << address;
    }
    EXPECT_EQ(http.get(server.url("/to-hello"), limits).body, "hello");
    // Here the first address is fine and the redirect is not, so the check is that no answer and
    // no body come back, whatever the failure is called.
    for (const char* path : {"/to-file", "/to-ftp"}) {
        HttpResponse answer = http.get(server.url(path), limits);
        EXPECT_FALSE(answer.received()) << path;
        EXPECT_TRUE(answer.body.empty()) << path;
    }
}

TEST(CurlHttpClient, AServerThatNeverAnswersEndsInATimeOutAndNobodyListeningInAConnectionFailure) {
    CurlHttpClient http;
    test::SilentServer silent;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.get(silent.baseUrl() + "/x", {300ms, 1024}).failure, Failure::timeout);
    EXPECT_EQ(http.postForm(silent.baseUrl() + "/x", "a=1", {300ms, 1024}).failure,
              Failure::timeout);
    // Two time-outs of 300 ms need well under a second; the rest is room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // The generous time-out makes sure that the refusal itself ends the request.
    EXPECT_EQ(http.get(test::refusingBaseUrl() + "/x", {5s, 1024}).failure, Failure::connection);
}

TEST(AbandonableHttpClient, AbandoningEndsTransfersToASilentServerPromptlyAndStartsNoMore) {
    auto http = std::make_shared<AbandonableHttpClient>(std::make_shared<CurlHttpClient>());
    test::SilentServer silent;
    // The time-out is far off: only abandoning can end these.
    const HttpLimits patient{60s, 1024};
    // Each thread writes its own response, and both are read only after the joins, so they need no
    // lock.
    HttpResponse got, posted;
    std::thread getter([&] { got = http->get(silent.baseUrl() + "/x", patient); });
    std::thread poster([&] { posted = http->postForm(silent.baseUrl() + "/x", "a=1", patient); });
    // Abandoning before a transfer has connected would only show that new ones are refused, not
    // that a running one is ended.
    ASSERT_TRUE(silent.connectionWaiting(10s));
    std::this_thread::sleep_for(100ms);  // the other transfer connects too
    const auto start = std::chrono::steady_clock::now();
    http->abandon();
    getter.join();
    poster.join();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got.failure, Failure::abandoned);
    EXPECT_EQ(posted.failure, Failure::abandoned);
    // Far below the 60 s time-out, so the transfers cannot have ended by themselves.
    EXPECT_LT(took, 5s);

    // Once abandoned, nothing more reaches a server, whether through the wrapper or with the flag
    // handed straight to curl.
    std::atomic<int> hits{0};
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/hello", [&](const auto&, auto& res) {
            ++hits;
            res.set_content("hello", "text/plain");
        });
    });
    EXPECT_EQ(http->get(server.url("/hello"), {5s, 1024}).failure, Failure::abandoned);
    // The limits carry only the flag's address, so the flag has to outlive the call.
    const std::atomic<bool> abandoned{true};
    EXPECT_EQ(CurlHttpClient().get(server.url("/hello"), {5s, 1024, &abandoned}).failure,
              Failure::abandoned);
    // Both requests were refused before reaching the server, not cut off after it had answered.
    EXPECT_EQ(hits, 0);
    // A flag still false changes nothing.
    const std::atomic<bool> kept{false};
    EXPECT_EQ(CurlHttpClient().get(server.url("/hello"), {5s, 1024, &kept}).body, "hello");
}

TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHostCount) {
    struct Case {
        const char* address;
        bool web;
        bool secure;
    };
    // The scheme is matched in any case, a host is required after the two slashes, and a leading
    // blank is not skipped. An address that is secure is a web address as well.
    const Case cases[] = {
        {"https://vk.com/x", true, true},     {"HTTPS://vk.com", true, true},
        {"http://127.0.0.1:8/", true, false}, {"https://", false, false},
        {"https:///path", false, false},      {"https:vk.com", false, false},
        {"file:///etc/passwd", false, false}, {"javascript:alert(1)", false, false},
        {"ftp://host/", false, false},        {"httpss://host/", false, false},
        {" https://host/", false, false},     {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWebAddress(c.address), c.web) << c.address;
        EXPECT_EQ(isSecureWebAddress(c.address), c.secure) << c.address;
    }
}

TEST(PictureFetch, OnlyAPictureFromAWebAddressWithASuccessStatusIsAnImage) {
    std::atomic<int> hits{0};
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/png", [&](const auto&, auto& res) {
            ++hits;
            res.set_content(kPng, "image/png");
        });
        // Says image/png but sends a page: the bytes decide, not the announced type.
        s.Get("/page", [&](const auto&, auto& res) {
            ++hits;
            res.set_content("<html>not a picture</html>", "image/png");
        });
        // The body is a good picture, so only the status can refuse it.
        s.Get("/gone", [&](const auto&, auto& res) {
            ++hits;
            res.status = 404;
            res.set_content(kPng, "image/png");
        });
        // Starts as a picture but is longer than the limit by the whole length of kPng.
        s.Get("/huge", [&](const auto&, auto& res) {
            ++hits;
            res.set_content(kPng + std::string(kPictureBodyLimit, 'p'), "image/png");
        });
    });
    CurlHttpClient http;

    auto image = fetchPicture(http, server.url("/png"), 5s);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string(image->begin(), image->end()), kPng);
    for (const char* path : {"/page", "/gone", "/huge"}) {
        EXPECT_FALSE(fetchPicture(http, server.url(path), 5s)) << path;
    }
    // One hit for the picture and one for each refused path: the refusals came from the answers,
    // not from requests that were never sent.
    EXPECT_EQ(hits, 4);

    // An address that is not a web address gives no picture, even if it names an image file.
    EXPECT_FALSE(fetchPicture(http, "file:///usr/share/pixmaps/debian-logo.png", 5s));
    EXPECT_FALSE(fetchPicture(http, "", 5s));
}

}  // namespace
}  // namespace quorvi
