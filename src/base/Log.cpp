#include "base/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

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

}  // namespace

void log(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::lock_guard lock(logMutex());
    // One write per line, so lines from several threads never interleave.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    if (captureSink()) {
        captureSink()(line);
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
