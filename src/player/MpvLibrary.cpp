/*
 * Opens libmpv at run time and fills the table of functions through which the engine calls it.
 * loadMpvLibrary() runs load() once and keeps what came of it, be it the table or the failure;
 * mpv() hands out that same table as a reference, without a check of its own.
 */
#include "player/MpvLibrary.h"

#include <dlfcn.h>

#include <optional>
#include <string>

#include "base/LibraryFunction.h"
#include "base/Log.h"

namespace quorvi {
namespace {

// The library of the client API we were built against: its major version is the soname's.
const std::string kLibraryName = "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);

std::optional<MpvLibrary> load() {
    // Never unloaded: mpv's threads run its code until the engine is gone, and unloading buys
    // nothing.
    void* library = ::dlopen(kLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror() may return null, from which no std::string can be built; the library's name
        // then stands in for the reason.
        const char* why = ::dlerror();
        log("Media player library cannot be loaded: " + std::string(why ? why : kLibraryName));
        return std::nullopt;
    }
    // Starts with null pointers. A function added to the table needs its line below too, or its
    // pointer stays null and the check for completeness does not notice.
    MpvLibrary f{};
    // The chain stops at the first function not found, and a table with gaps is never returned, so
    // callers need not test single pointers.
    const bool complete = findFunction(library, "mpv_create", f.create) &&
                          findFunction(library, "mpv_initialize", f.initialize) &&
                          findFunction(library, "mpv_terminate_destroy", f.terminate_destroy) &&
                          findFunction(library, "mpv_set_option_string", f.set_option_string) &&
                          findFunction(library, "mpv_error_string", f.error_string) &&
                          findFunction(library, "mpv_command", f.command) &&
                          findFunction(library, "mpv_command_ret", f.command_ret) &&
                          findFunction(library, "mpv_free_node_contents", f.free_node_contents) &&
                          findFunction(library, "mpv_get_property", f.get_property) &&
                          findFunction(library, "mpv_set_property", f.set_property) &&
                          findFunction(library, "mpv_observe_property", f.observe_property) &&
                          findFunction(library, "mpv_set_wakeup_callback", f.set_wakeup_callback) &&
                          findFunction(library, "mpv_wait_event", f.wait_event);
    if (!complete) {
        log("Media player library " + kLibraryName + " lacks a function we call");
        return std::nullopt;
    }
    return f;
}

}  // namespace

const MpvLibrary* loadMpvLibrary() {
    // A failure is kept as well: later calls return null without trying again.
    static const std::optional<MpvLibrary> loaded = load();
    return loaded ? &*loaded : nullptr;
}

const MpvLibrary& mpv() {
    return *loadMpvLibrary();
}

}  // namespace quorvi
