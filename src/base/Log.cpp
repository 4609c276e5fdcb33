#include "base/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/Utf8.h"

namespace quorvi {
namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

LogCapture::Sink& captureSink() {
    static LogCapture::Sink sink;
    return sink;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out.push_back(kHex[(value >> shift) & 0xF]);
    }
}

// The visible form of the UTF-8 sequence of this length at byte i (0: an ill-formed byte).
void appendEscaped(std::string& out, std::string_view text, std::size_t i, std::size_t length) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    if (length == 0) {
        appendHex(out, "\\x", lead, 2);
    } else if (length == 2 && lead == 0xC2 && byte(1) < 0xA0) {  // C1 controls, U+0080 to U+009F
        appendHex(out, "\\u", byte(1), 4);
    } else if (length == 3 && lead == 0xE2 && byte(1) == 0x80 &&
               (byte(2) == 0xA8 || byte(2) == 0xA9)) {
        appendHex(out, "\\u", 0x2000u + (byte(2) - 0x80u), 4);  // line and paragraph separators
    } else if (length > 1) {
        out.append(text, i, length);
    } else if (lead == '\n') {
        out += "\\n";
    } else if (lead == '\r') {
        out += "\\r";
    } else if (lead == '\t') {
        out += "\\t";
    } else if (lead < 0x20 || lead == 0x7F) {
        appendHex(out, "\\x", lead, 2);
    } else {
        out.push_back(static_cast<char>(lead));
    }
}

}  // namespace

std::string logLine(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kLogLineLimit) + kLogCutMark.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        const std::size_t before = out.size();
        appendEscaped(out, text, i, length);
        // Only whole characters and whole escapes are kept, so the cut never splits one.
        if (out.size() > kLogLineLimit) {
            out.resize(before);
            out += kLogCutMark;
            break;
        }
        i += length == 0 ? 1 : length;
    }
    return out;
}

void log(std::string_view line) {
    std::string text = logLine(line);
    text.push_back('\n');
    std::lock_guard lock(logMutex());
    // One write per line, so lines from several threads never interleave.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    if (captureSink()) {
        captureSink()(std::string_view(text).substr(0, text.size() - 1));
    }
}

LogCapture::LogCapture(Sink sink) {
    std::lock_guard lock(logMutex());
    captureSink() = std::move(sink);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex());
    captureSink() = nullptr;
}

}  // namespace quorvi
