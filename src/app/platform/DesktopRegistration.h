#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/platform/Command.h"

// Making this program the user's handler of its URL scheme: a desktop entry in the user's
// applications folder and the scheme's default handler pointing at it. Plain C++ with no Qt and
// no global state besides what it is handed, so it may run on a worker thread.
namespace quorvi {

struct DesktopEntry {
    std::string id;                    // desktop-entry id: the file name without ".desktop"
    std::string scheme;                // the URL scheme the program handles
    std::string name;                  // the name shown in menus
    std::string icon;                  // icon name
    std::filesystem::path executable;  // this program
    // The name in other languages: language ("ru") and name, written as Name[language].
    std::vector<std::pair<std::string, std::string>> translatedNames{};
};

// The canonical path of the running program (/proc/self/exe).
std::filesystem::path thisExecutable();

enum class Registration {
    current,     // the scheme's handler already runs this program: nothing was written
    registered,  // the entry was written and made the scheme's handler
    usersEntry,  // the user's own entry under this program's name is the handler, left as it is
    installed,   // the installed package's entry runs this program: only the handler was set
    failed,      // the handler or the entry could not be written (logged)
};

// The environment (see Command.h) gives the XDG folders, HOME and PATH, and is handed whole to the
// commands run (xdg-mime reads the same variables).
//
// Checks whether the scheme's default handler is a desktop entry that runs entry.executable, and
// when it is not, makes <id>.desktop the default handler in $XDG_CONFIG_HOME/mimeapps.list, then
// writes $XDG_DATA_HOME/applications/<id>.desktop (so the entry appears only once it is the
// handler) and refreshes the desktop database when update-desktop-database is present.
//
// An installed program is found by its package's <id>.desktop in $XDG_DATA_DIRS: when that entry
// handles the scheme and runs entry.executable, only the handler line is written, whatever the
// desktop's caches say, and an entry this program wrote earlier in the user's folder is removed so
// that it no longer hides the package's.
//
// The user's files stay theirs: mimeapps.list is edited in place of our one line (see
// withDefaultHandler), through a symbolic link to the file it names, keeping its mode; a list
// that is read-only, or a link to anything but a regular file we may write, is left as it is and
// a log line says how to make this program the handler by hand. An entry under our id is
// rewritten only when this program wrote it (isGeneratedEntry); one of the user's own is never
// touched and the handler names it as it is.
//
// Commands run without a shell, each bounded in time. Logs one line for what it registered and
// one for each file left alone and each command that is missing or fails; never throws.
Registration registerDesktopEntry(const DesktopEntry& entry, const Environment& env);

// The pieces, each usable on its own.

// The scheme's default handler as a desktop-file name ("x.desktop"): xdg-mime's answer when it is
// on PATH, else the first entry of [Default Applications] in the mimeapps.list files, then the
// mimeinfo.cache files, in the XDG order.
std::optional<std::string> defaultSchemeHandler(const std::string& scheme, const Environment& env);

// True when the scheme's default handler is a desktop file, found in $XDG_DATA_HOME/applications
// or $XDG_DATA_DIRS/applications, whose Exec program (absolute, or found on PATH) is the same
// file as `executable`. The mime-apps files are read first; xdg-mime is asked only when they name
// another handler or none.
bool isRegistered(const DesktopEntry& entry, const Environment& env);

// The text of the user's desktop entry for this program, marked as written by it.
std::string desktopEntryText(const DesktopEntry& entry);
// The text versions before the mark wrote for the same entry (they wrote no translated names).
std::string unmarkedEntryText(const DesktopEntry& entry);
// Whether a desktop entry's text is one this program wrote for `entry`'s id, name, icon and
// scheme, for any program path: it carries the mark, or is exactly unmarkedEntryText. Any other
// text under our id is the user's.
bool isGeneratedEntry(const std::string& text, const DesktopEntry& entry);

// The program written as the first argument of an Exec value: quoted when it holds a reserved
// character, with the escapes of the desktop-entry format applied.
std::string execProgramValue(const std::string& program);
// The program an Exec value (as read from the file) runs, or nothing when it has none.
std::optional<std::string> execProgram(std::string_view execValue);

// A mimeapps.list text with `desktopFile` as the default handler of `mimeType` in its
// [Default Applications] group (later lines for the same type dropped, a group added when there
// is none); every other byte is kept as it was, line endings and a missing last newline too.
std::string withDefaultHandler(const std::string& mimeappsList, const std::string& mimeType,
                               const std::string& desktopFile);

}  // namespace quorvi
