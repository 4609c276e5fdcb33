/*
 * Gathers URL-encoded POST bodies chunk by chunk and hands their fields on as ordinary request
 * parameters. The route that postForms sets up runs its handler only after the whole body has
 * arrived within kMostFormBytes. formFields then splits that body at each & and at the first = of
 * a pair, decoding both halves only after the split, so an encoded & or = stays part of its value.
 */
#include "sandbox/FormPosts.h"

#include <httplib.h>

#include <algorithm>
#include <optional>

namespace quorvi::sandbox {
namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// A "%" not followed by two hexadecimal digits stays as it is, as browsers leave it.
std::string decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
            continue;
        }
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::optional<int> high = hexDigit(text[i + 1]);
            const std::optional<int> low = hexDigit(text[i + 2]);
            if (high && low) {
                // Each escape yields one byte: %C3 gives 12 * 16 + 3 = 195. A multi-byte UTF-8
                // letter comes together from successive escapes.
                out += static_cast<char>(*high * 16 + *low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::multimap<std::string, std::string> formFields(std::string_view body) {
    std::multimap<std::string, std::string> fields;
    while (!body.empty()) {
        const std::size_t end = std::min(body.find('&'), body.size());
        const std::string_view pair = body.substr(0, end);
        // Without a further &, end is already the body's size, so the cap keeps remove_prefix
        // within the view and the loop ends.
        body.remove_prefix(std::min(end + 1, body.size()));
        const std::size_t equals = pair.find('=');
        // With no = in the pair, equals is npos and substr takes it all: "a" becomes a field with
        // an empty value, while "=b" has no name and is dropped.
        const std::string_view name = pair.substr(0, equals);
        if (!name.empty()) {
            fields.emplace(decoded(name), equals == std::string_view::npos
                                              ? std::string()
                                              : decoded(pair.substr(equals + 1)));
        }
    }
    return fields;
}

void postForms(httplib::Server& http, const std::string& pattern,
               std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    http.Post(pattern, [handler = std::move(handler)](const httplib::Request& request,
                                                      httplib::Response& response,
                                                      const httplib::ContentReader& content) {
        // The request is the server's own, which it records once the answer is made: the body and
        // the fields go where the library would have put them, so the record holds them too.
        auto& whole = const_cast<httplib::Request&>(request);
        bool tooLong = false;
        content([&](const char* data, std::size_t size) {
            // Tested before appending, so the stored body never exceeds the limit; returning false
            // stops the reading.
            tooLong = whole.body.size() + size > kMostFormBytes;
            if (!tooLong) {
                whole.body.append(data, size);
            }
            return !tooLong;
        });
        if (tooLong) {
            response.status = 413;
            return;
        }
        if (request.get_header_value("Content-Type")
                .starts_with("application/x-www-form-urlencoded")) {
            // The multimap keeps duplicates: a name in both the query and the body is there twice.
            whole.params.merge(formFields(whole.body));
        }
        handler(request, response);
    });
}

}  // namespace quorvi::sandbox
