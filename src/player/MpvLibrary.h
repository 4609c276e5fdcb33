#pragma once

// libmpv, loaded when it is first needed rather than with the program. With its codecs and filters
// it brings some 170 shared objects: linked, every start would pay for loading them before the
// window could show, and an idle Quorvi would carry some 30 MB of their pages while nothing plays.
// The engine calls mpv through this table, under mpv's names less the prefix: mpv().create(),
// mpv().set_option_string(...). Only the mpv engine's files see it.
#include <mpv/client.h>

namespace quorvi {

struct MpvLibrary {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_error_string) error_string;
    decltype(&::mpv_command) command;
    decltype(&::mpv_command_ret) command_ret;
    decltype(&::mpv_free_node_contents) free_node_contents;
    decltype(&::mpv_get_property) get_property;
    decltype(&::mpv_set_property) set_property;
    decltype(&::mpv_observe_property) observe_property;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_wait_event) wait_event;
};

// Loads the library at the first call, by whichever thread asks first; others asking meanwhile
// wait for it. Null when it cannot be loaded or lacks a function: the reason is logged, and
// nothing can be played. Kept for the life of the process.
const MpvLibrary* loadMpvLibrary();

// The loaded library. Only for code that holds a handle made through it, so it is there.
const MpvLibrary& mpv();

}  // namespace quorvi
