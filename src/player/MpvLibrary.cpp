// libmpv, loaded when it is first needed rather than with the program. With its codecs and filters
// it brings some 170 shared objects: linked, every start would pay for loading them before the
// window could show, and carry some 30 MB of their pages while nothing plays. MpvEngine calls mpv's
// functions by their usual names; the definitions below forward each one to the library, which the
// first call loads (or MpvEngine::loadLibrary, ahead of it, on another thread).
#include <dlfcn.h>
#include <mpv/client.h>

#include <optional>
#include <string>

#include "base/LibraryFunction.h"
#include "base/Log.h"
#include "player/MpvEngine.h"

namespace quorvi {
namespace {

// The library of the client API we were built against: its major version is the soname's.
const std::string kLibraryName = "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);

// mpv's functions that MpvEngine calls, as the library defines them.
struct Functions {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminateDestroy;
    decltype(&::mpv_set_option_string) setOptionString;
    decltype(&::mpv_error_string) errorString;
    decltype(&::mpv_command) command;
    decltype(&::mpv_command_ret) commandRet;
    decltype(&::mpv_free_node_contents) freeNodeContents;
    decltype(&::mpv_get_property) getProperty;
    decltype(&::mpv_set_property) setProperty;
    decltype(&::mpv_observe_property) observeProperty;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&::mpv_wait_event) waitEvent;
};

std::optional<Functions> load() {
    // Kept for the life of the process: mpv's threads run its code until the engine is gone, and
    // unloading buys nothing.
    void* library = ::dlopen(kLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        log("Media player library cannot be loaded: " + std::string(why ? why : kLibraryName));
        return std::nullopt;
    }
    Functions f{};
    const bool complete = findFunction(library, "mpv_create", f.create) &&
                          findFunction(library, "mpv_initialize", f.initialize) &&
                          findFunction(library, "mpv_terminate_destroy", f.terminateDestroy) &&
                          findFunction(library, "mpv_set_option_string", f.setOptionString) &&
                          findFunction(library, "mpv_error_string", f.errorString) &&
                          findFunction(library, "mpv_command", f.command) &&
                          findFunction(library, "mpv_command_ret", f.commandRet) &&
                          findFunction(library, "mpv_free_node_contents", f.freeNodeContents) &&
                          findFunction(library, "mpv_get_property", f.getProperty) &&
                          findFunction(library, "mpv_set_property", f.setProperty) &&
                          findFunction(library, "mpv_observe_property", f.observeProperty) &&
                          findFunction(library, "mpv_set_wakeup_callback", f.setWakeupCallback) &&
                          findFunction(library, "mpv_wait_event", f.waitEvent);
    if (!complete) {
        log("Media player library " + kLibraryName + " lacks a function we call");
        return std::nullopt;
    }
    return f;
}

// Loaded once, by whichever thread asks first; others asking meanwhile wait for it.
const Functions* functions() {
    static const std::optional<Functions> loaded = load();
    return loaded ? &*loaded : nullptr;
}

// Every function but mpv_create is only reached through a handle it made, so the library is there.
const Functions& mpv() {
    return *functions();
}

}  // namespace

bool MpvEngine::loadLibrary() {
    return functions() != nullptr;
}

}  // namespace quorvi

using quorvi::mpv;

extern "C" {

mpv_handle* mpv_create() {
    const quorvi::Functions* f = quorvi::functions();
    return f ? f->create() : nullptr;
}

int mpv_initialize(mpv_handle* ctx) {
    return mpv().initialize(ctx);
}

void mpv_terminate_destroy(mpv_handle* ctx) {
    mpv().terminateDestroy(ctx);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
    return mpv().setOptionString(ctx, name, data);
}

const char* mpv_error_string(int error) {
    return mpv().errorString(error);
}

int mpv_command(mpv_handle* ctx, const char** args) {
    return mpv().command(ctx, args);
}

int mpv_command_ret(mpv_handle* ctx, const char** args, mpv_node* result) {
    return mpv().commandRet(ctx, args, result);
}

void mpv_free_node_contents(mpv_node* node) {
    mpv().freeNodeContents(node);
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    return mpv().getProperty(ctx, name, format, data);
}

int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    return mpv().setProperty(ctx, name, format, data);
}

int mpv_observe_property(mpv_handle* ctx, uint64_t reply_userdata, const char* name,
                         mpv_format format) {
    return mpv().observeProperty(ctx, reply_userdata, name, format);
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
    mpv().setWakeupCallback(ctx, cb, d);
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
    return mpv().waitEvent(ctx, timeout);
}

}  // extern "C"
