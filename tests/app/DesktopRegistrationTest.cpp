/*
 * Tests how a program becomes the desktop's handler for a URL scheme, using real files in a
 * temporary folder. The fixture points HOME and the XDG variables into that folder, and its tests
 * run once with the xdg tools on PATH and once without. A typical case arranges desktop entries
 * and a mimeapps.list, calls registerDesktopEntry, checks the result, the files and the log, then
 * calls it again and compares snapshots. A snapshot has to be taken after the arranging and before
 * the call it judges. The plain tests further down cover Exec quoting, the desktop's validator,
 * the editing of the list and the running of commands.
 */
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/platform/Command.h"
#include "app/platform/DesktopRegistration.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, not an error. The launch test relies on this
// while it polls for a file that does not exist yet.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates missing parent folders and replaces earlier text. The mode is set last, so a new file
// can be filled first and then made read-only, as the 0444 cases need.
void writeText(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of this statement. A script written here is
    // therefore complete and no longer open for writing when a test runs it.
    std::ofstream(path, std::ios::binary) << text;
    // Setting the mode explicitly makes it exact whatever the umask is: 0755 scripts can be run,
    // and 0640 can be compared later.
    fs::permissions(path, perms);
}

// Every file and folder under a root with its inode and change time: equal snapshots mean
// nothing was written, replaced, added or removed.
using Snapshot = std::map<std::string, std::pair<ino_t, long long>>;
// The root itself is not recorded, only what lies below it, and the root has to exist because the
// iterator throws otherwise. Links to folders are listed but not entered, so a linked folder
// elsewhere needs a snapshot of its own.
Snapshot snapshot(const fs::path& root) {
    Snapshot files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // lstat describes a link itself and not its target, so a dangling link is recorded like
        // any other item, and a link swapped for a regular file shows up as a new inode.
        struct stat st {};
        ::lstat(item.path().c_str(), &st);
        // The inode catches a file replaced by a rename, the modification time one rewritten in
        // place. The time is in nanoseconds: 2 s and 5 ns become 2000000005. Folders are recorded
        // too, so a temporary file that came and went still shows in its folder's time.
        files[item.path().string()] = {st.st_ino,
                                       st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
    }
    return files;
}

struct Tools {
    // Also the suffix of the generated test names, so it has to consist of letters and digits.
    const char* name;
    bool xdgUtils;  // xdg-mime and update-desktop-database on PATH
};
// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the bytes of the struct.
void PrintTo(const Tools& tools, std::ostream* out) {
    *out << tools.name;
}

// A user's world in a temporary folder: the XDG folders, a system data folder standing for
// /usr/share, and the program's files. The environment is handed to the registration and, through
// it, to xdg-mime; the test process's own is never read.
class SchemeRegistration : public ::testing::TestWithParam<Tools> {
protected:
    // The order counts: the entry needs the program's path, and the check for the tools searches
    // the PATH set in env. A skip raised here keeps the test body from running.
    void SetUp() override {
        const fs::path r = root.path();
        // XDG_DATA_DIRS names the temporary system folder, so applications installed on the test
        // machine stay out of the lookup. Without the tools PATH is the temporary bin folder
        // alone; with them it is that folder followed by /usr/bin and /bin.
        env = {{"HOME", (r / "home").string()},
               {"XDG_DATA_HOME", (r / "data").string()},
               {"XDG_CONFIG_HOME", (r / "config").string()},
               {"XDG_DATA_DIRS", (r / "system").string()},
               {"XDG_CONFIG_DIRS", (r / "xdg").string()},
               {"PATH", (r / "bin").string() + (GetParam().xdgUtils ? ":/usr/bin:/bin" : "")}};
        // The data, config and system folders are left missing on purpose: a fresh user has none,
        // and the registration has to create what it writes to.
        fs::create_directories(r / "home");
        fs::create_directories(r / "bin");
        // The build folder is not on PATH. A test that needs an installed program puts another one
        // in bin.
        program = makeProgram(r / "build" / "quorvi");
        // The id and the scheme are the same text here, while the icon name lacks the ".sandbox"
        // ending. The last member maps a language to a translated name, which becomes a line such
        // as Name[ru]=.
        entry = {"com.zandel.quorvi.sandbox",
                 "com.zandel.quorvi.sandbox",
                 "Quorvi Demo",
                 "com.zandel.quorvi",
                 program,
                 {{"ru", "Quorvi (демо)"}}};
        // Concerns the variant with tools alone; the other one runs on a machine that has neither
        // package.
        if (GetParam().xdgUtils &&
            (!findProgram("xdg-mime", env) || !findProgram("update-desktop-database", env))) {
            GTEST_SKIP() << "xdg-utils or desktop-file-utils missing (scripts/install-deps.sh)";
        }
    }

    // The script does nothing but has to exist and be executable, so that an entry naming it
    // counts as one whose program is there.
    static fs::path makeProgram(const fs::path& path) {
        writeText(path, "#!/bin/sh\nexit 0\n", fs::perms(0755));
        return path;
    }

    // Follows entry.id, for example data/applications/com.zandel.quorvi.sandbox.desktop under the
    // root. Tests that register another id build their own path.
    fs::path userEntry() const {
        return root.path() / "data" / "applications" / (entry.id + ".desktop");
    }
    fs::path mimeappsList() const { return root.path() / "config" / "mimeapps.list"; }
    // Desktops treat a URL scheme as a MIME type with this prefix, so the scheme
    // com.zandel.quorvi.sandbox becomes x-scheme-handler/com.zandel.quorvi.sandbox.
    std::string mimeType() const { return "x-scheme-handler/" + entry.scheme; }

    // Declared first and so destroyed last, after the members whose paths point into it.
    test::TempDir root;
    // Handed over anew with each call, so a test can change PATH between two calls and the second
    // one sees it.
    Environment env;
    fs::path program;
    DesktopEntry entry;
    // Lives as long as the fixture, so counts add up over the cases of a looping test. A loop that
    // expects the same line in several cases has to compare with the count taken before the call.
    test::LogLines logLines;
};

// Starts with no data or config folder at all, then registers twice: the first call has to create
// everything, the second has to find it all in place.
TEST_P(SchemeRegistration, FreshUserGetsTheEntryAndHandlerOnce) {
    EXPECT_FALSE(isRegistered(entry, env));
    ASSERT_EQ(registerDesktopEntry(entry, env), Registration::registered);

    EXPECT_EQ(readText(userEntry()), desktopEntryText(entry));
    // The newlines at both ends make these whole lines, and show that the translated name directly
    // follows the plain one.
    EXPECT_NE(readText(userEntry()).find("\nName=Quorvi Demo\nName[ru]=Quorvi (демо)\n"),
              std::string::npos);
    // A handler is named by its desktop file's name, without a folder.
    EXPECT_EQ(defaultSchemeHandler(entry.scheme, env), entry.id + ".desktop");
    EXPECT_NE(readText(mimeappsList()).find(mimeType() + "=" + entry.id + ".desktop"),
              std::string::npos);
    // mimeinfo.cache is the output of update-desktop-database, so it can be expected only where
    // that tool is on PATH.
    if (GetParam().xdgUtils) {
        EXPECT_TRUE(fs::exists(userEntry().parent_path() / "mimeinfo.cache"))
            << "the desktop database was refreshed";
    }
    EXPECT_EQ(logLines.count("Desktop entry registered: " + userEntry().string() + " handles " +
                             mimeType()),
              1)
        << logLines.joined();

    // Taken after the first registration, so that the second call is measured against a finished
    // state. The number of log lines is compared as well: a start that changes nothing is also
    // silent.
    const Snapshot before = snapshot(root.path());
    const auto linesBefore = logLines.lines().size();
    EXPECT_EQ(registerDesktopEntry(entry, env), Registration::current);
    EXPECT_EQ(snapshot(root.path()), before) << "a current registration writes nothing";
    EXPECT_EQ(logLines.lines().size(), linesBefore) << logLines.joined();
}

// Covers two kinds of outdated state: an entry under our id that runs a copy of the program
// elsewhere, and a handler that is another application. Both have to end with our entry, our
// handler line and the rest of the list untouched.
TEST_P(SchemeRegistration, EntryOrHandlerRunningAnotherProgramIsReplaced) {
    // What this program wrote when it was built elsewhere, before and after entries were marked.
    DesktopEntry moved = entry;
    // Differs from entry in the executable alone. The program is really created, so the case is
    // about another working program and not about an entry that points nowhere.
    moved.executable = makeProgram(root.path() / "elsewhere" / "quorvi");
    const std::string otherEntry =
        "[Desktop Entry]\nType=Application\nName=Other\nExec=" + moved.executable.string() +
        " %u\nMimeType=" + mimeType() + ";\n";
    // Lines of the user's mimeapps.list that are not ours to touch.
    const std::string keptGroup = "[Added Associations]\ntext/plain=editor.desktop;\n";
    const std::string keptDefault = "text/html=browser.desktop;";

    struct Case {
        const char* name;
        const char* handlerFile;  // the desktop file the scheme's handler names
        std::string text;         // and its text
    };
    // An unmarked text still counts as written by this program when it is exactly what
    // unmarkedEntryText gives for some path, so it may be replaced. Compare
    // UsersOwnEntryIsLeftAsItIs, where the same text with a small edit has to stay. The braced
    // list lives until the loop ends, so the reference stays valid.
    for (const Case& c :
         {Case{"our id, unmarked as earlier versions wrote it", "com.zandel.quorvi.sandbox.desktop",
               unmarkedEntryText(moved)},
          Case{"our id, marked", "com.zandel.quorvi.sandbox.desktop", desktopEntryText(moved)},
          Case{"another application", "other.desktop", otherEntry}}) {
        SCOPED_TRACE(c.name);
        // Removes the entry the previous case registered; without this a later case would start
        // with our correct entry in place. The list needs no removal because it is overwritten
        // whole.
        fs::remove_all(root.path() / "data");
        writeText(root.path() / "data" / "applications" / c.handlerFile, c.text);
        writeText(mimeappsList(), keptGroup + "\n[Default Applications]\n" + keptDefault + "\n" +
                                      mimeType() + "=" + c.handlerFile + ";\n");
        // Makes sure the arranged files really name the outdated handler, as the case would prove
        // nothing otherwise.
        ASSERT_EQ(defaultSchemeHandler(entry.scheme, env), c.handlerFile);
        EXPECT_FALSE(isRegistered(entry, env));

        ASSERT_EQ(registerDesktopEntry(entry, env), Registration::registered);
        EXPECT_EQ(readText(userEntry()), desktopEntryText(entry));
        EXPECT_EQ(defaultSchemeHandler(entry.scheme, env), entry.id + ".desktop");
        EXPECT_TRUE(isRegistered(entry, env));
        // Comparing the whole file shows that the handler line was replaced where it stood and
        // that the other group and the other default kept their text and order.
        EXPECT_EQ(readText(mimeappsList()), keptGroup + "\n[Default Applications]\n" + keptDefault +
                                                "\n" + mimeType() + "=" + entry.id + ".desktop;\n");
    }
}

// An entry under our id that this program did not write is the user's: it is never rewritten,
// and the handler names it as it is, on this start and without a write on the next.
TEST_P(SchemeRegistration, UsersOwnEntryIsLeftAsItIs) {
    // Each edited case starts from this text, which the program would accept as its own, so the
    // edit alone turns it into the user's.
    const std::string earlier = unmarkedEntryText(entry);
    // Takes the text by value, so calls can be nested and the original stays as it is. The part to
    // replace has to occur in it: with no match, find gives npos and replace throws out_of_range.
    const auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The handler before: another application.
    const fs::path otherApp = root.path() / "data" / "applications" / "other.desktop";
    const std::string otherEntry = "[Desktop Entry]\nType=Application\nName=Other\nExec=" +
                                   makeProgram(root.path() / "elsewhere" / "player").string() +
                                   " %u\nMimeType=" + mimeType() + ";\n";
    struct Case {
        const char* name;
        std::string text;
        // Whether the text's MimeType lists the scheme. If not, the entry is still named in
        // mimeapps.list, but a warning is logged.
        bool handlesTheScheme;
        bool runsThisProgram;  // later starts see themselves the handler
    };
    // With "env" in front, the program of the Exec line reads as env and not as ours. Such an
    // entry is reported as the user's on each start, though it does launch this program.
    const Case cases[] = {
        {"an environment variable in Exec",
         replaced(earlier, "Exec=", "Exec=env PULSE_LATENCY_MSEC=60 "), true, false},
        {"a name and icon of their own",
         replaced(replaced(earlier, "Name=Quorvi Demo", "Name=Music"), "Icon=com.zandel.quorvi",
                  "Icon=/home/me/music.png"),
         true, true},
        {"a comment added", "# mine\n" + earlier, true, true},
        {"another program, without the scheme",
         "[Desktop Entry]\nType=Application\nName=Quorvi Demo\nExec=/opt/player %u\n", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both the entry and the other application, including anything the tools left
        // beside them, before the next case writes its own.
        fs::remove_all(root.path() / "data");
        writeText(userEntry(), c.text);
        writeText(otherApp, otherEntry);
        writeText(mimeappsList(), "[Default Applications]\n" + mimeType() + "=other.desktop;\n");

        EXPECT_EQ(registerDesktopEntry(entry, env), Registration::usersEntry);
        EXPECT_EQ(readText(userEntry()), c.text);
        // The handler line changes even though the entry does not: the user's entry takes over
        // from other.desktop.
        EXPECT_EQ(readText(mimeappsList()),
                  "[Default Applications]\n" + mimeType() + "=" + entry.id + ".desktop;\n");
        if (c.handlesTheScheme) {
            // xdg-mime passes over a default that does not list the type.
            EXPECT_EQ(defaultSchemeHandler(entry.scheme, env), entry.id + ".desktop");
        }
        const std::string notHandled = "Desktop entry: " + userEntry().string() +
                                       " is the user's own and left as it is; its MimeType does "
                                       "not list " +
                                       mimeType() + ", so sign-ins may not come back to " +
                                       entry.name;
        // The count runs over all cases of the loop. It works because the one case without the
        // scheme comes last, so it sees 1 here and 2 after the second call; another such case
        // would need counts relative to a starting value.
        EXPECT_EQ(logLines.count(notHandled), c.handlesTheScheme ? 0 : 1) << logLines.joined();

        const Snapshot before = snapshot(root.path());
        // The first call always reports usersEntry because the handler was other.desktop. The
        // second finds the handler line set, so the answer now depends on whether the entry's Exec
        // runs this program.
        EXPECT_EQ(registerDesktopEntry(entry, env),
                  c.runsThisProgram ? Registration::current : Registration::usersEntry);
        EXPECT_EQ(snapshot(root.path()), before) << "a later start writes nothing";
        EXPECT_EQ(logLines.count(notHandled), c.handlesTheScheme ? 0 : 2) << "once a start";
    }
}

// A mimeapps.list kept by a dotfile manager is a link into its repository: the link stays, the
// file it names gets our line, atomically and with its own mode; a hard-linked one is rewritten
// where it is so that its other name sees the change.
TEST_P(SchemeRegistration, MimeappsListIsWrittenThroughItsLinks) {
    // Has no [Default Applications] group, so the expected text is this one plus a blank line, the
    // group header and our line.
    const std::string users = "# kept in git\n[Added Associations]\ntext/plain=editor.desktop;\n";
    const std::string expected =
        users + "\n[Default Applications]\n" + mimeType() + "=" + entry.id + ".desktop;\n";
    const fs::path dotfiles = root.path() / "dotfiles";
    const fs::path target = dotfiles / "mimeapps.list";
    struct Case {
        const char* name;
        // Called once the target exists, because a hard link cannot be made to a missing file.
        std::function<void()> link;  // makes mimeappsList() name `target`
    };
    // The relative link is resolved from the folder it lies in: from config,
    // "../dotfiles/mimeapps.list" leads to dotfiles/mimeapps.list under the root.
    const Case cases[] = {
        {"absolute link", [&] { fs::create_symlink(target, mimeappsList()); }},
        {"relative link", [&] { fs::create_symlink("../dotfiles/mimeapps.list", mimeappsList()); }},
        {"link to a link",
         [&] {
             // Puts a second item into dotfiles, which is why the count of files there is 2 for
             // this case and 1 for the others.
             fs::create_symlink(target, dotfiles / "current");
             fs::create_symlink(dotfiles / "current", mimeappsList());
         }},
        {"hard link", [&] { fs::create_hard_link(target, mimeappsList()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes links without following them, so the target goes with its own folder
        // below. Config is then made again because the link needs a parent folder.
        fs::remove_all(root.path() / "config");
        fs::remove_all(root.path() / "data");
        fs::remove_all(dotfiles);
        fs::create_directories(root.path() / "config");
        // 0640 differs from the 0644 that writeText uses by default, so a replacement file that
        // did not take over the old mode would be noticed.
        writeText(target, users, fs::perms(0640));
        c.link();

        ASSERT_EQ(registerDesktopEntry(entry, env), Registration::registered) << logLines.joined();
        EXPECT_EQ(readText(target), expected);
        EXPECT_EQ(readText(mimeappsList()), expected);
        // A rename onto the link's own path would turn it into a regular file; this check would
        // then fail for the three symbolic links.
        EXPECT_EQ(fs::is_symlink(mimeappsList()), std::string(c.name) != "hard link");
        // Compares the file's identity after following links. For the hard link it fails if either
        // name was given a new file, since the two would then be separate copies.
        EXPECT_TRUE(fs::equivalent(mimeappsList(), target));
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
        // Counts the items in the target's folder, so a temporary file left there after an atomic
        // write would show.
        EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()),
                  std::string(c.name) == "link to a link" ? 2 : 1)
            << "no file left beside the target";
        EXPECT_TRUE(isRegistered(entry, env));
    }
}

// A list the user made read-only, or a link to anything but a file we may write, is not touched;
// the log says how to make Quorvi the handler by hand, and the entry that line names is written.
TEST_P(SchemeRegistration, MimeappsListThatMayNotBeWrittenIsLeftAloneWithInstructions) {
    const std::string users = "[Default Applications]\ntext/html=browser.desktop;\n";
    const fs::path dotfiles = root.path() / "dotfiles";
    // The part of the log line that the cases share. It continues after the reason, which each
    // case states for itself.
    const std::string byHand =
        "; left as it is. To make Quorvi Demo the handler of "
        "com.zandel.quorvi.sandbox://, add the line \"" +
        mimeType() + "=" + entry.id + ".desktop;\" under [Default Applications] in it";
    // Expected only where the list itself is the read-only file, and not when it is a link. The
    // text is the same in both variants, whether or not xdg-mime is on PATH.
    const std::string xdgMime = ", or run: xdg-mime default " + entry.id + ".desktop " + mimeType();
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string logLine;  // after the list's path
    };
    // Each case has its own reason in the log line, so a count of 1 holds although the log keeps
    // the lines of earlier cases.
    const Case cases[] = {
        {"read-only file", [&] { writeText(mimeappsList(), users, fs::perms(0444)); },
         " is read-only" + byHand + xdgMime},
        {"link to a read-only file",
         [&] {
             writeText(dotfiles / "mimeapps.list", users, fs::perms(0444));
             fs::create_symlink(dotfiles / "mimeapps.list", mimeappsList());
         },
         " links to " + (dotfiles / "mimeapps.list").string() + ", which is read-only" + byHand},
        {"link to nowhere", [&] { fs::create_symlink(dotfiles / "mimeapps.list", mimeappsList()); },
         " is a link to nowhere" + byHand},
        {"link to a folder",
         [&] {
             fs::create_directories(dotfiles / "folder");
             fs::create_symlink(dotfiles / "folder", mimeappsList());
         },
         " links to " + (dotfiles / "folder").string() + ", which is not a regular file" + byHand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root.path() / "config");
        fs::remove_all(root.path() / "data");
        fs::remove_all(dotfiles);
        fs::create_directories(root.path() / "config");
        // Made before the case runs, even for the link to nowhere: there the folder exists and
        // just the file is missing. The snapshot of this folder needs it as well.
        fs::create_directories(dotfiles);
        c.make();
        // Two snapshots are needed because the first does not follow the link out of config.
        const Snapshot config = snapshot(root.path() / "config");
        const Snapshot linked = snapshot(dotfiles);

        // The result is failed although the entry is written, as checked below: without the line
        // in the list the registration is not complete, but the instructions in the log need the
        // entry they name.
        EXPECT_EQ(registerDesktopEntry(entry, env), Registration::failed);
        EXPECT_EQ(snapshot(root.path() / "config"), config);
        EXPECT_EQ(snapshot(dotfiles), linked);
        EXPECT_EQ(logLines.count("Desktop entry: " + mimeappsList().string() + c.logLine), 1)
            << logLines.joined();
        EXPECT_EQ(readText(userEntry()), desktopEntryText(entry));
    }
}

TEST_P(SchemeRegistration, PackagedEntryIsCurrentForTheInstalledProgramOnly) {
    // The installed program, found on PATH as the packaged entry names it, with the packaged
    // entry and the cache a package's install leaves.
    const fs::path installed = makeProgram(root.path() / "bin" / "quorvi");
    const fs::path systemApps = root.path() / "system" / "applications";
    fs::create_directories(systemApps);
    // Uses the entry that is really shipped, so a change to that file which breaks the recognition
    // of the installed program fails here.
    fs::copy_file(fs::path(QUORVI_SOURCE_DIR) / "resources" / "com.zandel.quorvi.desktop",
                  systemApps / "com.zandel.quorvi.desktop");
    // The cache maps a type to the desktop files that handle it. With it the installed program is
    // found to be the handler without any mimeapps.list, in both variants.
    writeText(systemApps / "mimeinfo.cache",
              "[MIME Cache]\nx-scheme-handler/com.zandel.quorvi=com.zandel.quorvi.desktop;\n");
    const DesktopEntry real{"com.zandel.quorvi", "com.zandel.quorvi", "Quorvi", "com.zandel.quorvi",
                            installed};

    // Nothing exists under data or config yet, so equal snapshots also show that no entry or list
    // was created for the user.
    const Snapshot before = snapshot(root.path());
    EXPECT_EQ(registerDesktopEntry(real, env), Registration::current);
    EXPECT_EQ(snapshot(root.path()), before);

    // A build run from elsewhere (make run beside an installed package) takes the scheme over.
    DesktopEntry build = real;
    // The same id with another program: the packaged entry no longer fits, and an entry of the
    // same name in the user's data folder takes precedence over it.
    build.executable = program;
    ASSERT_EQ(registerDesktopEntry(build, env), Registration::registered);
    EXPECT_NE(readText(root.path() / "data" / "applications" / "com.zandel.quorvi.desktop")
                  .find("\nExec=" + program.string() + " %u\n"),
              std::string::npos);
    EXPECT_TRUE(isRegistered(build, env));
}

// An installed Quorvi whose package's entry runs it never writes an entry of its own, whatever
// the caches and the user's list said before: the handler line names the package's entry.
TEST_P(SchemeRegistration, InstalledProgramSetsOnlyTheHandler) {
    const fs::path installed = makeProgram(root.path() / "bin" / "quorvi");
    const fs::path systemApps = root.path() / "system" / "applications";
    const fs::path userApps = root.path() / "data" / "applications";
    const fs::path packaged =
        fs::path(QUORVI_SOURCE_DIR) / "resources" / "com.zandel.quorvi.desktop";
    const DesktopEntry real{"com.zandel.quorvi", "com.zandel.quorvi", "Quorvi", "com.zandel.quorvi",
                            installed};
    const std::string mime = "x-scheme-handler/com.zandel.quorvi";
    const std::string other = "[Desktop Entry]\nType=Application\nName=Other\nExec=" +
                              makeProgram(root.path() / "elsewhere" / "player").string() +
                              " %u\nMimeType=" + mime + ";\n";
    // Stands for a build that registered itself earlier under the same id; the case in which its
    // entry hides the package's uses it.
    DesktopEntry build = real;
    build.executable = program;

    struct Case {
        const char* name;
        std::function<void()> make;
        bool packageTakesIt;          // else the entry of our own is written as before
        // Has a default, so the cases that do not need it leave it out.
        bool xdgMimeFindsIt = false;  // xdg-mime names the package's entry when no file does
    };
    // The first case ends differently in the two variants. With the tools, xdg-mime already names
    // the package's entry and the result is current; without them nothing names a handler, so the
    // line has to be written and the result is installed.
    const Case cases[] = {
        {"no cache", [] {}, true, true},
        {"the cache names another application first",
         [&] {
             writeText(systemApps / "other.desktop", other);
             writeText(systemApps / "mimeinfo.cache",
                       "[MIME Cache]\n" + mime + "=other.desktop;com.zandel.quorvi.desktop;\n");
         },
         true},
        {"the user's list names another application",
         [&] {
             writeText(userApps / "other.desktop", other);
             writeText(mimeappsList(), "[Default Applications]\n" + mime + "=other.desktop;\n");
         },
         true},
        {"an entry an earlier build wrote hides the package's",
         [&] {
             writeText(userApps / "com.zandel.quorvi.desktop", desktopEntryText(build));
             writeText(mimeappsList(),
                       "[Default Applications]\n" + mime + "=com.zandel.quorvi.desktop;\n");
         },
         true},
        {"the package's entry does not list the scheme",
         [&] {
             std::string text = readText(packaged);
             const std::string line = "MimeType=" + mime + ";\n";
             // The line has to be in the shipped file exactly as built here. If it is not found,
             // erase gets npos as its start and throws, so the case cannot pass unnoticed with an
             // unchanged entry.
             text.erase(text.find(line), line.size());
             writeText(systemApps / "com.zandel.quorvi.desktop", text);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The programs in bin, build and elsewhere stay, as the entries of all cases point at
        // them. The system folder has to go because copy_file below fails when its target exists.
        for (const char* folder : {"system", "data", "config"}) {
            fs::remove_all(root.path() / folder);
        }
        fs::create_directories(systemApps);
        fs::copy_file(packaged, systemApps / "com.zandel.quorvi.desktop");
        c.make();
        if (c.xdgMimeFindsIt && GetParam().xdgUtils) {
            const Snapshot before = snapshot(root.path());
            EXPECT_EQ(registerDesktopEntry(real, env), Registration::current);
            EXPECT_EQ(snapshot(root.path()), before) << "a current handler: nothing written";
            continue;
        }
        ASSERT_FALSE(isRegistered(real, env));

        // An entry that does not list the scheme cannot be the handler, so the installed program
        // falls back to writing a full entry for the user.
        if (!c.packageTakesIt) {
            EXPECT_EQ(registerDesktopEntry(real, env), Registration::registered);
            EXPECT_EQ(readText(userApps / "com.zandel.quorvi.desktop"), desktopEntryText(real));
            continue;
        }
        const std::string handled =
            "Desktop entry: " + (systemApps / "com.zandel.quorvi.desktop").string() + " handles " +
            mime;
        // The same line is expected in several cases and the log keeps them all, so the check is
        // for one more than before.
        const long handledBefore = logLines.count(handled);
        EXPECT_EQ(registerDesktopEntry(real, env), Registration::installed) << logLines.joined();
        // Also covers the case where an earlier build's entry was there: it has to be removed, or
        // it would go on hiding the package's.
        EXPECT_FALSE(fs::exists(userApps / "com.zandel.quorvi.desktop"));
        EXPECT_NE(readText(mimeappsList()).find(mime + "=com.zandel.quorvi.desktop;\n"),
                  std::string::npos)
            << readText(mimeappsList());
        EXPECT_EQ(defaultSchemeHandler(real.scheme, env), "com.zandel.quorvi.desktop");
        EXPECT_EQ(logLines.count(handled), handledBefore + 1) << logLines.joined();

        const Snapshot before = snapshot(root.path());
        EXPECT_EQ(registerDesktopEntry(real, env), Registration::current);
        EXPECT_EQ(snapshot(root.path()), before) << "a later start writes nothing";
    }
}

TEST_P(SchemeRegistration, XdgMimeIsAskedOnlyWhenTheFilesNameAnotherHandler) {
    ASSERT_EQ(registerDesktopEntry(entry, env), Registration::registered);

    // An xdg-mime ahead of any other on PATH that notes each call and names our entry.
    const fs::path calls = root.path() / "xdg-mime-calls";
    writeText(root.path() / "first" / "xdg-mime",
              "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\necho " + entry.id + ".desktop\n",
              fs::perms(0755));
    // Put in front of the old PATH, so this script is found before a real xdg-mime and the test
    // behaves the same in both variants.
    env["PATH"] = (root.path() / "first").string() + ":" + env["PATH"];

    // The calls file would lie under the root, so a single run of the script would make the
    // snapshots differ.
    const Snapshot before = snapshot(root.path());
    EXPECT_EQ(registerDesktopEntry(entry, env), Registration::current);
    EXPECT_EQ(snapshot(root.path()), before) << "a start that is the handler runs no program";

    // The files name another installed application; the desktop's own answer still counts.
    const fs::path other = makeProgram(root.path() / "elsewhere" / "player");
    writeText(root.path() / "data" / "applications" / "other.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=" + other.string() +
                  " %u\nMimeType=" + mimeType() + ";\n");
    writeText(mimeappsList(), "[Default Applications]\n" + mimeType() + "=other.desktop;\n");
    // The list and the installed entry both point at the other application; the answer is true
    // because xdg-mime names our entry.
    EXPECT_TRUE(isRegistered(entry, env));
    // The whole file is compared, so this proves one call with exactly these arguments.
    EXPECT_EQ(readText(calls), "query default " + mimeType() + "\n");
}

// The last argument names the variants, which gives tests such as
// Tools/SchemeRegistration.InstalledProgramSetsOnlyTheHandler/WithXdgUtils instead of numbered
// ones.
INSTANTIATE_TEST_SUITE_P(Tools, SchemeRegistration,
                         ::testing::Values(Tools{"WithXdgUtils", true},
                                           Tools{"WithoutXdgUtils", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A path with a space has to be quoted in Exec. The second call reads it back and has to arrive at
// the same program; if it did not, each start would register again.
TEST(DesktopRegistration, ProgramInAFolderWithSpacesRegistersOnce) {
    test::TempDir root;
    const fs::path r = root.path();
    const Environment env{{"HOME", (r / "home").string()},
                          {"XDG_DATA_HOME", (r / "data").string()},
                          {"XDG_CONFIG_HOME", (r / "config").string()},
                          {"XDG_DATA_DIRS", (r / "system").string()},
                          {"XDG_CONFIG_DIRS", (r / "xdg").string()},
                          {"PATH", "/usr/bin:/bin"}};
    const fs::path program = r / "my builds" / "quorvi-demo";
    writeText(program, "#!/bin/sh\n", fs::perms(0755));
    const DesktopEntry entry{"com.zandel.quorvi.sandbox", "com.zandel.quorvi.sandbox",
                             "Quorvi Demo", "com.zandel.quorvi", program};
    ASSERT_EQ(registerDesktopEntry(entry, env), Registration::registered);
    EXPECT_EQ(registerDesktopEntry(entry, env), Registration::current);
}

TEST(DesktopRegistration, FailsWithoutThrowingWhenTheEntryCannotBeWritten) {
    test::TempDir root;
    // A regular file stands where a parent folder of XDG_DATA_HOME is needed, so creating the data
    // folder fails whatever rights the user running the tests has.
    writeText(root.path() / "file", "not a folder");
    const Environment env{{"HOME", root.path().string()},
                          {"XDG_DATA_HOME", (root.path() / "file" / "data").string()},
                          {"XDG_CONFIG_HOME", (root.path() / "config").string()},
                          {"XDG_DATA_DIRS", (root.path() / "system").string()},
                          {"PATH", ""}};
    test::LogLines logLines;
    const DesktopEntry entry{"com.zandel.quorvi", "com.zandel.quorvi", "Quorvi",
                             "com.zandel.quorvi", "/bin/sh"};
    // The error has to arrive as a result and one log line; an exception would end the test here.
    EXPECT_EQ(registerDesktopEntry(entry, env), Registration::failed);
    EXPECT_EQ(logLines.countContaining("Desktop entry: cannot write"), 1) << logLines.joined();
}

// The Exec value written for a program path, as GLib (the desktop's own launcher library) reads
// and launches it: the program that runs is the path, and it receives the URL.
TEST(DesktopEntryExec, LaunchesThePathWithTheUrl) {
    // Each name but the first holds a character that means something to the shell, to Exec quoting
    // or to the desktop file format. In C++ notation "back\\slash" is one backslash, and
    // "tab\there" is a tab followed by "here".
    const char* const folders[] = {"plain",       "with space", "with \"quote\"", "dollar$HOME",
                                   "back\\slash", "tick`s",     "percent%u",      "semi;colon",
                                   "it's",        "tab\there",  "tilde~#hash",    "star*?"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        test::TempDir root;
        const fs::path out = root.path() / "launched";
        const fs::path program = root.path() / folder / "quorvi";
        // The script reports its own path and its first argument on two lines. The output file
        // lies beside the oddly named folder and not in it, so single quotes around its path are
        // enough.
        writeText(program,
                  "#!/bin/sh\nprintf '%s\\n%s\\n' \"$0\" \"$1\" > '" + out.string() + "'\n",
                  fs::perms(0755));
        const DesktopEntry entry{"com.zandel.quorvi.sandbox",
                                 "com.zandel.quorvi.sandbox",
                                 "Quorvi Demo",
                                 "com.zandel.quorvi",
                                 program,
                                 {{"ru", "Quorvi (демо)"}}};
        const std::string text = desktopEntryText(entry);
        const fs::path file = root.path() / "com.zandel.quorvi.sandbox.desktop";
        writeText(file, text);

        const std::string value = execProgramValue(program.string());
        // execProgram has to undo what execProgramValue did: the path goes through quoting and
        // comes back unchanged, with the %u that follows left out.
        EXPECT_EQ(execProgram(value + " %u"), program.string()) << value;
        if (std::string(folder) == "plain") {
            EXPECT_EQ(value, program.string()) << "a plain path is written as it is";
        }

        // Optional here, since the launch through GLib is the main check.
        // PassesTheDesktopsValidator fails if the validator is missing.
        if (auto validate = findProgram("desktop-file-validate", {{"PATH", "/usr/bin:/bin"}})) {
            EXPECT_TRUE(runCommand(*validate, {file.string()}, {}).succeeded) << text;
        }
        if (std::string_view(folder).find('%') != std::string_view::npos) {
            continue;  // GLib looks for the program before it turns "%%" into "%": it never runs
        }
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
        ASSERT_NE(info, nullptr) << "GLib refused:\n" << text;
        const char* url = "com.zandel.quorvi.sandbox://#access_token=t&user_id=7";
        // A list of one node on the stack: the data, then no next and no previous node. The data
        // pointer is not const in GList, hence the cast.
        GList uris{const_cast<char*>(url), nullptr, nullptr};
        GError* error = nullptr;
        const bool launched = g_app_info_launch_uris(G_APP_INFO(info), &uris, nullptr, &error);
        // Released before the assertion, which leaves the function on failure.
        g_object_unref(info);
        ASSERT_TRUE(launched) << (error ? error->message : "");
        // The launched program writes its two lines at once; wait for the second.
        for (int i = 0; i < 500 && std::ranges::count(readText(out), '\n') < 2; ++i) {
            // The launch returns without waiting for the program, so the output is polled up to
            // 500 times at 10 ms, about 5 seconds in all. Counting two newlines avoids reading a
            // half-written file.
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(readText(out), program.string() + "\n" + url + "\n");
    }
}

// The entries written for both variants, as the start makes them, pass the desktop's own
// validator without a hint: a desktop may skip an entry that only warns today.
TEST(DesktopEntryText, PassesTheDesktopsValidator) {
    const auto validate = findProgram("desktop-file-validate", {{"PATH", "/usr/bin:/bin"}});
    // A missing validator fails the test instead of skipping it.
    ASSERT_TRUE(validate) << "desktop-file-utils missing (scripts/install-deps.sh)";
    // The programs need not exist because the text alone is checked. The second path contains a
    // space, so the quoted form of Exec is validated too.
    const DesktopEntry entries[] = {
        {"com.zandel.quorvi",
         "com.zandel.quorvi",
         "Quorvi",
         "com.zandel.quorvi",
         "/home/me/quorvi/build/src/app/quorvi",
         {{"ru", "Quorvi"}}},
        {"com.zandel.quorvi.sandbox",
         "com.zandel.quorvi.sandbox",
         "Quorvi Demo",
         "com.zandel.quorvi",
         "/home/me/my builds/quorvi-demo",
         {{"ru", "Quorvi (демо)"}}},
    };
    for (const DesktopEntry& entry : entries) {
        SCOPED_TRACE(entry.id);
        test::TempDir root;
        const fs::path file = root.path() / (entry.id + ".desktop");
        writeText(file, desktopEntryText(entry));
        const CommandResult checked = runCommand(*validate, {file.string()}, {});
        EXPECT_TRUE(checked.succeeded) << checked.output;
        // The validator can report hints and still exit with success, so its output has to be
        // empty as well.
        EXPECT_EQ(checked.output, "");
    }
}

TEST(DesktopEntryExec, ProgramOfForeignValues) {
    // Escapes are undone in two layers, first those of the desktop file and then those of the
    // quotes. In the fourth case \\" becomes \" and then ", giving /a/"q"/b; in the fifth, four
    // backslashes become two and then one. "%%" stands for one percent sign. An empty value or an
    // unclosed quote gives no program.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"quorvi %u", "quorvi"},
        {"  /usr/bin/quorvi", "/usr/bin/quorvi"},
        {"\"/opt/my apps/quorvi\" --flag %U", "/opt/my apps/quorvi"},
        {R"("/a/\\"q\\"/b" %u)", "/a/\"q\"/b"},
        {R"("/x/\\\\y")", "/x/\\y"},
        {"env QUORVI=1 quorvi %u", "env"},
        {"/opt/100%%/quorvi", "/opt/100%/quorvi"},
        {"\"/unterminated %u", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, program] : cases) {
        EXPECT_EQ(execProgram(value), program) << value;
    }
}

TEST(MimeappsList, SettingTheHandlerKeepsEverythingElse) {
    const std::string mime = "x-scheme-handler/com.zandel.quorvi";
    const std::string ours = mime + "=com.zandel.quorvi.desktop;";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The first line for the type inside [Default Applications] is replaced where it stands and
    // later ones are dropped; spaces around "=" still match, a commented line does not. With no
    // such line, ours goes after the group's last entry and before its trailing blank lines. Lines
    // for the type in other groups stay. New lines take the file's own ending, and a replaced last
    // line without a newline stays without one.
    const Case cases[] = {
        {"empty", "", "[Default Applications]\n" + ours + "\n"},
        {"other groups only", "[Added Associations]\n" + mime + "=a.desktop;\n",
         "[Added Associations]\n" + mime + "=a.desktop;\n\n[Default Applications]\n" + ours + "\n"},
        {"replaced in place, duplicates dropped",
         "# mine\n[Default Applications]\ntext/html=b.desktop;\n" + mime + "=old.desktop;\n" +
             "image/png=c.desktop;\n" + mime + "=older.desktop;\n",
         "# mine\n[Default Applications]\ntext/html=b.desktop;\n" + ours + "\n" +
             "image/png=c.desktop;\n"},
        {"added at the end of the group",
         "[Default Applications]\ntext/html=b.desktop;\n\n[Removed Associations]\nx=y;\n",
         "[Default Applications]\ntext/html=b.desktop;\n" + ours +
             "\n\n[Removed Associations]\nx=y;\n"},
        {"comments, blank lines, odd groups and our type in other groups",
         "# my associations\n\n[Added Associations]\n" + mime +
             "=a.desktop;b.desktop;\n\n[Default Applications]\n# browsers\n#" + mime +
             "=commented.desktop;\ntext/html=firefox.desktop;chromium.desktop;\n  \n" + mime +
             " = old.desktop;\n[X-GNOME Defaults]\n" + mime +
             "=gnome.desktop;\n[Removed Associations]\n" + mime + "=c.desktop;",
         "# my associations\n\n[Added Associations]\n" + mime +
             "=a.desktop;b.desktop;\n\n[Default Applications]\n# browsers\n#" + mime +
             "=commented.desktop;\ntext/html=firefox.desktop;chromium.desktop;\n  \n" + ours +
             "\n[X-GNOME Defaults]\n" + mime + "=gnome.desktop;\n[Removed Associations]\n" + mime +
             "=c.desktop;"},
        {"no last newline, replaced", "[Default Applications]\n" + mime + "=old.desktop;",
         "[Default Applications]\n" + ours},
        {"no last newline, added", "[Default Applications]\ntext/html=b.desktop;",
         "[Default Applications]\ntext/html=b.desktop;\n" + ours + "\n"},
        {"no last newline, group added", "[Added Associations]\nx=y;",
         "[Added Associations]\nx=y;\n\n[Default Applications]\n" + ours + "\n"},
        {"CRLF lines", "[Added Associations]\r\nx=y;\r\n",
         "[Added Associations]\r\nx=y;\r\n\r\n[Default Applications]\r\n" + ours + "\r\n"},
        {"CRLF, replaced", "[Default Applications]\r\n" + mime + "=old.desktop;\r\nx=y;\r\n",
         "[Default Applications]\r\n" + ours + "\r\nx=y;\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withDefaultHandler(c.before, mime, "com.zandel.quorvi.desktop"), c.after)
            << c.name;
    }
}

TEST(Commands, GetExactlyTheirEnvironmentAndAreStoppedInTime) {
    const auto envProgram = findProgram("env", {{"PATH", "/usr/bin:/bin"}});
    ASSERT_TRUE(envProgram);
    // env prints the environment it was given, so one line of output proves that nothing of the
    // test process's own was passed on.
    const CommandResult listed = runCommand(*envProgram, {}, {{"ONLY", "this one"}});
    EXPECT_TRUE(listed.succeeded);
    EXPECT_EQ(listed.output, "ONLY=this one\n");

    test::LogLines logLines;
    test::TempDir root;
    // Written by the helper after one second if it is still alive, long after the 200 ms limit has
    // ended the script.
    const fs::path marker = root.path() / "grandchild-survived";
    // The script starts a helper of its own; the time-out must end both.
    const CommandResult stuck = runCommand(
        "/bin/sh", {"-c", "(sleep 1; touch '" + marker.string() + "') & sleep 30"}, {}, 200ms);
    EXPECT_FALSE(stuck.succeeded);
    EXPECT_EQ(logLines.count("Command: sh did not finish in time"), 1) << logLines.joined();
    // The limit of 200 ms plus this wait is about 1.7 s, past the helper's one second, so a
    // survivor would have left the marker by now.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(fs::exists(marker));

    // An exit status other than 0 is no success. The count of 1 below also shows that the command
    // stopped by the time-out was not logged as failed in addition.
    EXPECT_FALSE(runCommand("/bin/sh", {"-c", "exit 3"}, {}).succeeded);
    EXPECT_EQ(logLines.count("Command: sh failed"), 1);
}

}  // namespace
}  // namespace quorvi
