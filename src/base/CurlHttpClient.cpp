#include "base/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvi {
namespace {

constexpr long kMaxRedirects = 5;

struct Transfer {
    std::string body;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
};

// Appends a piece of the body; a body past the cap ends the transfer instead of growing further.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (bytes > transfer->maxBodyBytes - transfer->body.size()) {
        transfer->tooLarge = true;
        return 0;  // anything but the size given ends the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// curl calls this often while data flows and about once a second while it waits; anything but 0
// ends the transfer.
int checkAbandoned(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Sets libcurl up at the first call. curl_global_init is not safe to race with other curl calls:
// it runs once, before any handle.
void setUpCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void CurlHttpClient::preload() {
    // Not joined: an exchange that comes first waits for it in setUpCurl.
    std::thread(setUpCurl).detach();
}

HttpResponse CurlHttpClient::get(const std::string& address, const HttpLimits& limits) {
    return perform(address, nullptr, limits);
}

HttpResponse CurlHttpClient::postForm(const std::string& address, const std::string& form,
                                      const HttpLimits& limits) {
    return perform(address, &form, limits);
}

HttpResponse CurlHttpClient::perform(const std::string& address, const std::string* form,
                                     const HttpLimits& limits) {
    HttpResponse response;
    if (!isWebAddress(address)) {
        response.failure = HttpResponse::Failure::badAddress;
        return response;
    }
    if (limits.abandon && limits.abandon->load()) {
        response.failure = HttpResponse::Failure::abandoned;
        return response;
    }
    setUpCurl();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        response.failure = HttpResponse::Failure::connection;
        return response;
    }
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.maxBodyBytes = limits.maxBodyBytes;
    const long timeoutMs = static_cast<long>(std::max<long long>(1, limits.timeout.count()));

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Signals cannot be used to time out name look-ups on threads other than the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (limits.abandon) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbandoned);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, limits.abandon);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    if (!limits.range.empty()) {
        curl_easy_setopt(curl, CURLOPT_RANGE, limits.range.c_str());
    }

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    if (form) {
        headers.reset(curl_slist_append(
            nullptr, "Content-Type: application/x-www-form-urlencoded; charset=utf-8"));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->data());
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        switch (code) {
            case CURLE_OPERATION_TIMEDOUT:
                response.failure = HttpResponse::Failure::timeout;
                break;
            case CURLE_ABORTED_BY_CALLBACK:
                response.failure = HttpResponse::Failure::abandoned;
                break;
            case CURLE_FILESIZE_EXCEEDED:
                response.failure = HttpResponse::Failure::tooLarge;
                break;
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
                response.failure = HttpResponse::Failure::badAddress;
                break;
            default:
                response.failure = transfer.tooLarge ? HttpResponse::Failure::tooLarge
                                                     : HttpResponse::Failure::connection;
        }
        // Too large is still an answer: its status tells what the server made of the request.
        if (response.failure == HttpResponse::Failure::tooLarge) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        }
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace quorvi
