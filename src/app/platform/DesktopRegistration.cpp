#include "app/platform/DesktopRegistration.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/platform/Command.h"
#include "base/Log.h"
#include "base/PrivateFile.h"

namespace quorvi {
namespace fs = std::filesystem;

namespace {

std::string variable(const Environment& env, const std::string& name) {
    auto found = env.find(name);
    return found == env.end() ? std::string() : found->second;
}

fs::path homeFolder(const Environment& env) {
    if (std::string home = variable(env, "HOME"); !home.empty()) {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return "/";
}

// An XDG folder variable: used when absolute, else the default under HOME.
fs::path xdgHome(const Environment& env, const std::string& name, const fs::path& fallback) {
    fs::path value = variable(env, name);
    return value.is_absolute() ? value : homeFolder(env) / fallback;
}

std::vector<fs::path> xdgDirs(const Environment& env, const std::string& name,
                              const std::string& fallback) {
    std::string value = variable(env, name);
    if (value.empty()) {
        value = fallback;
    }
    std::vector<fs::path> dirs;
    std::stringstream parts(value);
    for (std::string part; std::getline(parts, part, ':');) {
        if (fs::path(part).is_absolute()) {
            dirs.emplace_back(part);
        }
    }
    return dirs;
}

fs::path dataHome(const Environment& env) {
    return xdgHome(env, "XDG_DATA_HOME", ".local/share");
}
std::vector<fs::path> dataDirs(const Environment& env) {
    return xdgDirs(env, "XDG_DATA_DIRS", "/usr/local/share/:/usr/share/");
}
fs::path configHome(const Environment& env) {
    return xdgHome(env, "XDG_CONFIG_HOME", ".config");
}
std::vector<fs::path> configDirs(const Environment& env) {
    return xdgDirs(env, "XDG_CONFIG_DIRS", "/etc/xdg");
}

// Data folders in the order that decides which file of a name wins: the user's first.
std::vector<fs::path> applicationFolders(const Environment& env) {
    std::vector<fs::path> folders{dataHome(env) / "applications"};
    for (const auto& dir : dataDirs(env)) {
        folders.push_back(dir / "applications");
    }
    return folders;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ea;
    std::error_code eb;
    const fs::path ca = fs::canonical(a, ea);
    const fs::path cb = fs::canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// The text of a regular file (through links); nothing for a folder, a pipe or an unreadable file.
std::optional<std::string> readFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        return text;
    } catch (const std::exception&) {
        return std::nullopt;  // a read error surfaces as an exception from the stream buffer
    }
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The value of `key` in `group` of a key file (desktop entry, mimeapps.list), as written.
std::optional<std::string> keyFileValue(const std::string& text, std::string_view group,
                                        std::string_view key) {
    std::stringstream lines(text);
    bool inGroup = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            inGroup = line == "[" + std::string(group) + "]";
            continue;
        }
        if (!inGroup || line.starts_with('#')) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos || trimmed(line.substr(0, equals)) != key) {
            continue;
        }
        // Spaces around the '=' are ignored; the value keeps the rest of the line.
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
    }
    return std::nullopt;
}

// The first desktop file of a "a.desktop;b.desktop;" list that exists in an applications folder.
std::optional<std::string> firstInstalled(const std::string& list, const Environment& env) {
    std::stringstream items(list);
    for (std::string item; std::getline(items, item, ';');) {
        item = trimmed(item);
        if (item.empty()) {
            continue;
        }
        for (const auto& folder : applicationFolders(env)) {
            std::error_code ec;
            if (fs::is_regular_file(folder / item, ec)) {
                return item;
            }
        }
    }
    return std::nullopt;
}

// What a reader of the mime-apps files decides, without xdg-mime: desktop-specific lists first,
// the user's configuration before the system's, then the caches that update-desktop-database
// leaves.
std::optional<std::string> handlerFromFiles(const std::string& mimeType, const Environment& env) {
    std::vector<std::string> listNames;
    std::stringstream desktops(variable(env, "XDG_CURRENT_DESKTOP"));
    for (std::string desktop; std::getline(desktops, desktop, ':');) {
        if (!desktop.empty()) {
            for (char& c : desktop) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            listNames.push_back(desktop + "-mimeapps.list");
        }
    }
    listNames.emplace_back("mimeapps.list");

    std::vector<fs::path> listFolders{configHome(env)};
    for (const auto& dir : configDirs(env)) {
        listFolders.push_back(dir);
    }
    for (const auto& folder : applicationFolders(env)) {
        listFolders.push_back(folder);
    }
    for (const auto& folder : listFolders) {
        for (const auto& name : listNames) {
            auto text = readFile(folder / name);
            if (!text) {
                continue;
            }
            if (auto list = keyFileValue(*text, "Default Applications", mimeType)) {
                if (auto installed = firstInstalled(*list, env)) {
                    return installed;
                }
            }
        }
    }
    for (const auto& folder : applicationFolders(env)) {
        auto text = readFile(folder / "mimeinfo.cache");
        if (!text) {
            continue;
        }
        if (auto list = keyFileValue(*text, "MIME Cache", mimeType)) {
            if (auto installed = firstInstalled(*list, env)) {
                return installed;
            }
        }
    }
    return std::nullopt;
}

// String values of a desktop entry escape a few characters with a backslash.
std::string unescapeString(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += value[i];
                break;
        }
    }
    return out;
}

std::string escapeString(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// Replaces a file whole: a reader sees the old file or the new one, never a torn one.
bool writeFileAtomically(const fs::path& path, const std::string& text, mode_t mode) {
    const fs::path dir = path.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

// How a file of the user's may be rewritten, found before anything is written.
struct UserFile {
    fs::path path;                    // the name we know it by
    fs::path target;                  // the file whose bytes change: `path`, or what its link names
    std::optional<std::string> text;  // the current text, when it is a regular file we can read
    mode_t mode = 0644;               // kept for the rewritten file
    bool hardLinked = false;          // other names share the file: rewrite it where it is
    bool plainFile = false;           // `path` itself is a regular file (no link)
    std::string refusal;              // why it is left as it is; empty when we may write it
};

UserFile inspectUserFile(const fs::path& path) {
    UserFile file;
    file.path = path;
    file.target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Absent, or under something that is no folder: writing it says why it cannot be.
        if (errno != ENOENT && errno != ENOTDIR) {
            file.refusal = std::string("cannot be examined: ") + std::strerror(errno);
        }
        return file;
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link) {
        // A dotfile manager's link stays a link: its target is what we edit.
        std::error_code ec;
        file.target = fs::canonical(path, ec);
        if (ec || ::stat(file.target.c_str(), &st) != 0) {
            file.refusal = "is a link to nowhere";
            return file;
        }
    }
    const std::string what = link ? "links to " + file.target.string() + ", which" : "";
    if (!S_ISREG(st.st_mode)) {
        file.refusal = link ? what + " is not a regular file" : "is not a regular file";
        return file;
    }
    file.plainFile = !link;
    file.text = readFile(file.target);
    if (!file.text) {
        file.refusal = link ? what + " cannot be read" : "cannot be read";
        return file;
    }
    // A file without any write permission was made read-only on purpose, even for a user (root)
    // that the system would let write it.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(file.target.c_str(), W_OK) != 0) {
        file.refusal = link ? what + " is read-only" : "is read-only";
        return file;
    }
    file.mode = st.st_mode & 07777;
    file.hardLinked = st.st_nlink > 1;
    return file;
}

// Writes the new text of an inspected file that may be written. A hard-linked file is rewritten
// where it is so that its other names keep seeing it; any other is replaced atomically, a new
// one beside its link's target.
bool rewriteUserFile(const UserFile& file, const std::string& text) {
    if (!file.hardLinked) {
        return writeFileAtomically(file.target, text, file.mode);
    }
    const int fd = ::open(file.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

std::string schemeMimeType(const std::string& scheme) {
    return "x-scheme-handler/" + scheme;
}

// The handler's line as it is written in [Default Applications].
std::string handlerLine(const std::string& mimeType, const std::string& desktopFile) {
    return mimeType + "=" + desktopFile + ";";
}

// Makes the desktop file the handler in the user's mimeapps.list, changing nothing else in it.
// False (logged) when the list is left as it is.
bool setDefaultInMimeappsList(const DesktopEntry& entry, const std::string& desktopFile,
                              const Environment& env) {
    const std::string mimeType = schemeMimeType(entry.scheme);
    const UserFile list = inspectUserFile(configHome(env) / "mimeapps.list");
    if (list.refusal.empty()) {
        const std::string before = list.text.value_or("");
        const std::string after = withDefaultHandler(before, mimeType, desktopFile);
        if (list.text && after == before) {
            return true;
        }
        if (rewriteUserFile(list, after)) {
            return true;
        }
        log("Desktop entry: cannot write " + list.target.string() + ": " + std::strerror(errno));
        return false;
    }
    std::string howTo = "Desktop entry: " + list.path.string() + " " + list.refusal +
                        "; left as it is. To make " + entry.name + " the handler of " +
                        entry.scheme + "://, add the line \"" + handlerLine(mimeType, desktopFile) +
                        "\" under [Default Applications] in it";
    if (list.plainFile) {
        howTo += ", or run: xdg-mime default " + desktopFile + " " + mimeType;
    }
    log(howTo);
    return false;
}

// Whether a desktop entry lists the type in its MimeType key.
bool entryHandles(const std::string& text, const std::string& mimeType) {
    const std::string types = keyFileValue(text, "Desktop Entry", "MimeType").value_or("");
    std::stringstream items(types);
    for (std::string item; std::getline(items, item, ';');) {
        if (trimmed(item) == mimeType) {
            return true;
        }
    }
    return false;
}

}  // namespace

fs::path thisExecutable() {
    std::error_code ec;
    fs::path path = fs::canonical("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

std::string execProgramValue(const std::string& program) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    const bool needsQuotes = program.find_first_of(reserved) != std::string::npos;
    for (char c : program) {
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';  // a lone % would start a field code
        }
    }
    if (needsQuotes) {
        quoted = '"' + quoted + '"';
    }
    return escapeString(quoted);
}

std::optional<std::string> execProgram(std::string_view execValue) {
    const std::string value = unescapeString(execValue);
    std::size_t i = value.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return std::nullopt;
    }
    std::string program;
    if (value[i] == '"') {
        bool closed = false;
        for (++i; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                program += value[++i];
            } else if (value[i] == '"') {
                closed = true;
                break;
            } else {
                program += value[i];
            }
        }
        if (!closed) {
            return std::nullopt;
        }
    } else {
        const auto end = value.find_first_of(" \t", i);
        program = value.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    // "%%" is a literal percent sign; any other field code cannot be part of a program's name.
    std::string literal;
    for (std::size_t k = 0; k < program.size(); ++k) {
        literal += program[k];
        if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') {
            ++k;
        }
    }
    if (literal.empty()) {
        return std::nullopt;
    }
    return literal;
}

namespace {

// The entry's text; its names in other languages follow its own name.
std::string entryText(const DesktopEntry& entry, bool withTranslatedNames) {
    std::string names = "Name=" + escapeString(entry.name) + "\n";
    if (withTranslatedNames) {
        for (const auto& [language, name] : entry.translatedNames) {
            names += "Name[" + language + "]=" + escapeString(name) + "\n";
        }
    }
    return "[Desktop Entry]\n"
           "Type=Application\n" +
           names + "Exec=" + execProgramValue(entry.executable.string()) +
           " %u\n"
           "Icon=" +
           escapeString(entry.icon) +
           "\n"
           "MimeType=" +
           schemeMimeType(entry.scheme) +
           ";\n"
           "NoDisplay=false\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Player;\n";
}

constexpr std::string_view kGeneratedKey = "X-Quorvi-Generated";

}  // namespace

std::string unmarkedEntryText(const DesktopEntry& entry) {
    return entryText(entry, false);
}

std::string desktopEntryText(const DesktopEntry& entry) {
    // The comment tells a user who edits the file how to keep their changes.
    return "# Written by Quorvi, which rewrites it when it no longer runs this program.\n"
           "# Remove the X-Quorvi-Generated line to make the entry yours and keep your changes.\n" +
           entryText(entry, true) + std::string(kGeneratedKey) + "=true\n";
}

bool isGeneratedEntry(const std::string& text, const DesktopEntry& entry) {
    if (keyFileValue(text, "Desktop Entry", kGeneratedKey) == "true") {
        return true;
    }
    // Versions before the mark wrote this text and nothing else; the program's path is the one
    // part that differs between them.
    const auto exec = keyFileValue(text, "Desktop Entry", "Exec");
    const auto program = exec ? execProgram(*exec) : std::nullopt;
    if (!program) {
        return false;
    }
    DesktopEntry earlier = entry;
    earlier.executable = *program;
    return text == unmarkedEntryText(earlier);
}

std::string withDefaultHandler(const std::string& mimeappsList, const std::string& mimeType,
                               const std::string& desktopFile) {
    // Lines with their own endings, so that every line but ours goes back byte for byte.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < mimeappsList.size();) {
        const auto newline = mimeappsList.find('\n', start);
        const auto next = newline == std::string::npos ? mimeappsList.size() : newline + 1;
        lines.push_back(mimeappsList.substr(start, next - start));
        start = next;
    }
    const auto firstNewline = mimeappsList.find('\n');
    const std::string eol = firstNewline != std::string::npos && firstNewline > 0 &&
                                    mimeappsList[firstNewline - 1] == '\r'
                                ? "\r\n"
                                : "\n";
    const auto ending = [](const std::string& line) {
        if (line.ends_with("\r\n")) {
            return std::string("\r\n");
        }
        return std::string(line.ends_with('\n') ? "\n" : "");
    };
    const auto isKey = [&](const std::string& line) {
        const auto equals = line.find('=');
        return equals != std::string::npos && !line.starts_with('#') &&
               trimmed(line.substr(0, equals)) == mimeType;
    };

    const std::string entry = handlerLine(mimeType, desktopFile);
    std::vector<bool> keep(lines.size(), true);
    bool inGroup = false;
    bool groupSeen = false;
    bool placed = false;
    std::size_t insertAt = lines.size();  // after the group's last line that is not blank
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with('[')) {
            inGroup = trimmed(line) == "[Default Applications]";
            if (inGroup && !groupSeen) {
                groupSeen = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inGroup) {
            continue;
        }
        if (isKey(line)) {
            if (!placed) {
                lines[i] = entry + ending(line);
                placed = true;
            } else {
                keep[i] = false;  // a second line for the same type would contradict the first
            }
        } else if (!trimmed(line).empty()) {
            insertAt = i + 1;
        }
    }
    if (!placed) {
        // What comes before the new line must end with one.
        const std::size_t before = groupSeen ? insertAt : lines.size();
        if (before > 0 && ending(lines[before - 1]).empty()) {
            lines[before - 1] += eol;
        }
        if (groupSeen) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry + eol);
            keep.insert(keep.begin() + static_cast<std::ptrdiff_t>(insertAt), true);
        } else {
            if (!lines.empty() && !trimmed(lines.back()).empty()) {
                lines.push_back(eol);
            }
            lines.push_back("[Default Applications]" + eol);
            lines.push_back(entry + eol);
            keep.resize(lines.size(), true);
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (keep[i]) {
            out += lines[i];
        }
    }
    return out;
}

std::optional<std::string> defaultSchemeHandler(const std::string& scheme, const Environment& env) {
    const std::string mimeType = schemeMimeType(scheme);
    if (auto xdgMime = findProgram("xdg-mime", env)) {
        CommandResult answer = runCommand(*xdgMime, {"query", "default", mimeType}, env);
        if (answer.succeeded) {
            std::string handler = trimmed(answer.output);
            if (handler.empty()) {
                return std::nullopt;
            }
            return handler;
        }
    }
    return handlerFromFiles(mimeType, env);
}

namespace {

// Whether a desktop entry's Exec program (absolute, or found on PATH) is entry.executable.
bool entryRunsThisProgram(const std::string& text, const DesktopEntry& entry,
                          const Environment& env) {
    const auto exec = keyFileValue(text, "Desktop Entry", "Exec");
    const auto program = exec ? execProgram(*exec) : std::nullopt;
    const auto found = program ? findProgram(*program, env) : std::nullopt;
    return found && sameFile(*found, entry.executable);
}

// Whether the desktop file a handler names is found and runs entry.executable.
bool runsThisProgram(const std::optional<std::string>& handler, const DesktopEntry& entry,
                     const Environment& env) {
    if (!handler || handler->find('/') != std::string::npos) {
        return false;
    }
    // The first file of that name in the search order is the one that runs.
    for (const auto& folder : applicationFolders(env)) {
        if (const auto text = readFile(folder / *handler)) {
            return entryRunsThisProgram(*text, entry, env);
        }
    }
    return false;
}

// The entry under our id that a package installed in the system's data folders (not the user's),
// when it handles the scheme and runs this program: the first of that name, as a reader finds it.
std::optional<fs::path> installedEntry(const DesktopEntry& entry, const Environment& env) {
    for (const auto& dir : dataDirs(env)) {
        const fs::path path = dir / "applications" / (entry.id + ".desktop");
        if (const auto text = readFile(path)) {
            if (entryHandles(*text, schemeMimeType(entry.scheme)) &&
                entryRunsThisProgram(*text, entry, env)) {
                return path;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// An installed program whose package's entry runs it needs no entry of the user's: the handler
// line names the package's entry. An entry this program wrote before (a build run earlier) would
// hide the package's and is removed; nothing else under the user's data folder is touched.
Registration handOverToInstalledEntry(const DesktopEntry& entry, const UserFile& earlier,
                                      const fs::path& installed, const Environment& env) {
    if (earlier.text) {
        std::error_code ec;
        if (!fs::remove(earlier.path, ec) && ec) {
            log("Desktop entry: cannot remove " + earlier.path.string() + ": " + ec.message());
            return Registration::failed;
        }
        log("Desktop entry: removed " + earlier.path.string() + ", which " + installed.string() +
            " replaces");
    }
    if (!setDefaultInMimeappsList(entry, entry.id + ".desktop", env)) {
        return Registration::failed;
    }
    log("Desktop entry: " + installed.string() + " handles " + schemeMimeType(entry.scheme));
    return Registration::installed;
}

}  // namespace

bool isRegistered(const DesktopEntry& entry, const Environment& env) {
    // Most starts find themselves the handler already, and the files say so without a process.
    // xdg-mime (a shell script that runs a score of programs, a tenth of a second) is asked only
    // when they do not: a desktop's own tools may know of a handler the files do not show.
    return runsThisProgram(handlerFromFiles(schemeMimeType(entry.scheme), env), entry, env) ||
           runsThisProgram(defaultSchemeHandler(entry.scheme, env), entry, env);
}

Registration registerDesktopEntry(const DesktopEntry& entry, const Environment& env) {
    try {
        if (isRegistered(entry, env)) {
            return Registration::current;
        }
        const fs::path folder = dataHome(env) / "applications";
        const std::string desktopFile = entry.id + ".desktop";
        const std::string mimeType = schemeMimeType(entry.scheme);
        const UserFile file = inspectUserFile(folder / desktopFile);
        const bool usersOwn = file.text && !isGeneratedEntry(*file.text, entry);

        // Only a plain file of ours that may be written is removed; a link, or one made
        // read-only, is the user's arrangement and goes the way below.
        const bool ours = file.text && !usersOwn && file.plainFile && file.refusal.empty();
        if (!file.text || ours) {
            if (auto installed = installedEntry(entry, env)) {
                return handOverToInstalledEntry(entry, file, *installed, env);
            }
        }

        // The handler first, the entry after: whoever sees the entry appear sees it as the handler.
        // A list left alone still gets the entry, which the line its log asks for names.
        const bool handlerSet = setDefaultInMimeappsList(entry, desktopFile, env);

        if (usersOwn) {
            if (!entryHandles(*file.text, mimeType)) {
                log("Desktop entry: " + file.path.string() +
                    " is the user's own and left as it is; its MimeType does not list " + mimeType +
                    ", so sign-ins may not come back to " + entry.name);
            }
            return handlerSet ? Registration::usersEntry : Registration::failed;
        }
        const std::string text = desktopEntryText(entry);
        if (!file.refusal.empty()) {
            log("Desktop entry: " + file.path.string() + " " + file.refusal + "; left as it is");
            return Registration::failed;
        }
        if (file.text != text && !rewriteUserFile(file, text)) {
            log("Desktop entry: cannot write " + file.target.string() + ": " +
                std::strerror(errno));
            return Registration::failed;
        }

        // Refreshed even when the list was left alone: its cache may then lead to the entry.
        if (auto update = findProgram("update-desktop-database", env)) {
            runCommand(*update, {folder.string()}, env);
        } else {
            log("Desktop entry: update-desktop-database not found");
        }
        if (!handlerSet) {
            return Registration::failed;
        }
        log("Desktop entry registered: " + file.path.string() + " handles " + mimeType);
        return Registration::registered;
    } catch (const std::exception& e) {
        log(std::string("Desktop entry: registration failed: ") + e.what());
        return Registration::failed;
    } catch (...) {
        log("Desktop entry: registration failed");
        return Registration::failed;
    }
}

}  // namespace quorvi
