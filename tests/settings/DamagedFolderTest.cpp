// Whatever lies at the settings file's path, the store comes up with the first-launch values, keeps
// the thing under a new name, says so in one line and blocks on nothing.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/file.h>

#include <functional>

#include "SettingsFixture.h"
#include "settings/BoundedCbor.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;

// Byte for byte, so zero bytes survive and the string's length equals the vector's.
std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A defaults file whose settings entry holds the given archive bytes.
std::string fileWithArchive(const Bytes& archive) {
    // The braces make an object of one pair, the settings key and a CBOR byte string. To the outer
    // decoder the archive is opaque, so damage inside it is met only when the archive itself is
    // decoded.
    return asText(
        nlohmann::json::to_cbor({{Settings::kDefaultsKey, nlohmann::json::binary(archive)}}));
}

// `depth` arrays of one element each around a zero.
Bytes nested(std::size_t depth) {
    // 0x81 is major type 4 (array) with a count of one, so nested(2) is 81 81 00.
    Bytes bytes(depth, 0x81);
    bytes.push_back(0x00);
    return bytes;
}

// A head of the given major type whose 64-bit length claims far more than follows.
Bytes claiming(std::uint8_t major, std::uint64_t length) {
    // The low five bits 27 say that an eight-byte length follows. For major 2 the head is 2 << 5 |
    // 27 = 0x5b, so claiming(2, 1ull << 40) gives 5b 00 00 01 00 00 00 00 00.
    Bytes bytes{std::uint8_t(major << 5 | 27)};
    for (int shift = 56; shift >= 0; shift -= 8) {
        // CBOR lengths are big-endian, so the top byte goes first; the cast keeps the low eight
        // bits of each shift.
        bytes.push_back(std::uint8_t(length >> shift));
    }
    return bytes;
}

// While it lives, this thread is held to files' modes even when run as root, the way every test
// here runs in CI: capabilities belong to each thread, and the permitted set brings them back.
class HeldToFileModes {
public:
    // If either call fails, _lowered stays false and the destructor leaves the thread as it found
    // it.
    HeldToFileModes() {
        if (::syscall(SYS_capget, &_header, _saved) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {_saved[0], _saved[1]};
        // Only the effective set is lowered. The permitted set keeps both bits, which is what lets
        // the destructor raise them again. Both capabilities have numbers below 32, so they sit in
        // the first of the two structs.
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        _lowered = ::syscall(SYS_capset, &_header, lowered) == 0;
    }
    ~HeldToFileModes() {
        if (_lowered) {
            ::syscall(SYS_capset, &_header, _saved);
        }
    }

private:
    // Version 3 spreads the sets over two structs of 32 bits each, hence the arrays of two. A pid
    // of 0 means the calling thread, so the object must be destroyed on the thread that made it.
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[2]{};
    bool _lowered = false;
};

struct DamagedCase {
    const char* name;
    // Puts the damaged thing at the path.
    std::function<void(const fs::path&)> make;
    // What the kept copy must still be.
    fs::file_type keptAs = fs::file_type::regular;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// caller resizes it or changes its mode. An existing file is truncated.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. The first case is a bare nine-byte map head that claims 2^63 - 1 pairs.
const DamagedCase kCases[] = {
    {"MapClaimingMoreEntriesThanTheFileHolds",
     [](const fs::path& p) { writeBytes(p, asText(claiming(5, ~0ull >> 1))); }},
    {"ArchiveArrayClaimingMoreThanTheFileHolds",
     [](const fs::path& p) {
         // a1 opens a map of one pair and 61 6b is its key "k"; whatever is appended becomes the
         // value.
         Bytes archive{0xa1, 0x61, 'k'};
         Bytes huge = claiming(4, 1ull << 62);
         archive.insert(archive.end(), huge.begin(), huge.end());
         // The file around the archive is well formed here; only the byte string's content is
         // damaged.
         writeBytes(p, fileWithArchive(archive));
     }},
    {"ByteStringClaimingMoreThanTheFileHolds",
     [](const fs::path& p) {
         Bytes bytes{0xa1, 0x61, 'k'};
         Bytes huge = claiming(2, 1ull << 40);
         bytes.insert(bytes.end(), huge.begin(), huge.end());
         // One byte follows a claim of 2^40, so the string has begun but cannot be completed.
         bytes.push_back(1);
         writeBytes(p, asText(bytes));
     }},
    {"DeeplyNestedFile",
     [](const fs::path& p) {
         Bytes bytes{0xa1, 0x61, 'k'};
         // A decoder that recursed once per level could run out of stack here, although the file
         // is only 1,000,004 bytes long.
         Bytes deep = nested(1'000'000);
         bytes.insert(bytes.end(), deep.begin(), deep.end());
         writeBytes(p, asText(bytes));
     }},
    {"DeeplyNestedArchive",
     [](const fs::path& p) {
         Bytes archive{0xa1, 0x61, 'k'};
         Bytes deep = nested(1'000'000);
         archive.insert(archive.end(), deep.begin(), deep.end());
         writeBytes(p, fileWithArchive(archive));
     }},
    {"Directory",
     [](const fs::path& p) {
         fs::create_directory(p);
         // The directory is not empty, so the test can check that its content moved along with it.
         writeBytes(p / "inside", "kept");
     },
     fs::file_type::directory},
    {"NamedPipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     fs::file_type::fifo},
    {"SymbolicLinkToAnEndlessDevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     fs::file_type::symlink},
    {"SymbolicLinkLoop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
     fs::file_type::symlink},
    {"DanglingSymbolicLink",
     [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); },
     fs::file_type::symlink},
    {"SparseFileOfAGibibyte",
     [](const fs::path& p) {
         // resize_file needs an existing file. Growing it leaves a hole that reads as zeros, so
         // the case does not write a gibibyte.
         writeBytes(p, "");
         fs::resize_file(p, 1ull << 30);
     }},
    {"FileNobodyMayRead",
     [](const fs::path& p) {
         writeBytes(p, "private");
         // The mode is cleared last, since the write needs it. Root would still read the file,
         // which is why the test opens the store under HeldToFileModes.
         fs::permissions(p, fs::perms::none);
     }},
};

class DamagedSettingsFolder : public test::SettingsFixture,
                              public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSettingsFolder, StoreComesUpWithFirstLaunchValuesAndKeepsTheThingAside) {
    fs::create_directories(file.parent_path());
    GetParam().make(file);
    std::error_code ec;
    // Read before the store moves the link. For anything but a link this sets ec and leaves target
    // empty instead of throwing.
    const fs::path target = fs::read_symlink(file, ec);

    std::unique_ptr<Settings> store;
    {
        // The scope ends right after the open, so the checks below run with the thread's
        // capabilities restored.
        HeldToFileModes asAListener;
        store = open(nullptr);
    }
    auto s = store->settings();
    EXPECT_EQ(s->volume(), 1.0f);
    EXPECT_TRUE(s->showIconMenubar() && s->showArtworkDock() && s->showNotafications() &&
                s->searchArtwork());
    EXPECT_EQ(logged.countContaining("is kept as"), 1) << logged.joined();

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with("defaults.unreadable-")) {
            aside.push_back(entry.path());
        }
    }
    // Fatal on purpose, because the lines below index aside[0].
    ASSERT_EQ(aside.size(), 1u);
    // symlink_status judges the link itself. Following it would report the device behind
    // /dev/zero, or fail on the loop.
    EXPECT_EQ(fs::symlink_status(aside[0]).type(), GetParam().keptAs);
    if (GetParam().keptAs == fs::file_type::symlink) {
        EXPECT_EQ(fs::read_symlink(aside[0]), target);
    }
    if (GetParam().keptAs == fs::file_type::directory) {
        EXPECT_TRUE(fs::exists(aside[0] / "inside"));
    }
    // Opening alone must have put a fresh, readable settings file at the path; the test never
    // calls a save.
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
    EXPECT_EQ(DefaultsFile(file).read().state, DefaultsFile::State::ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSettingsFolder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CborCase {
    const char* name;
    Bytes bytes;
    bool decodes;
};

void PrintTo(const CborCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes zeros(std::size_t count) {
    // 0x9a is an array head with a four-byte big-endian count, so zeros(3) is 9a 00 00 00 03 00 00
    // 00.
    Bytes array{0x9a, std::uint8_t(count >> 24), std::uint8_t(count >> 16),
                std::uint8_t(count >> 8), std::uint8_t(count)};
    array.resize(array.size() + count, 0x00);
    return array;
}

// The array counts as an item too: kCborMaxItems - 1 zeros plus their array reach the limit
// exactly, and one more zero passes it. For depth only the arrays count, not the innermost zero.
const CborCase kCborCases[] = {
    {"NestedToTheLimit", nested(kCborMaxDepth), true},
    {"NestedOnePastTheLimit", nested(kCborMaxDepth + 1), false},
    {"ItemsToTheLimit", zeros(kCborMaxItems - 1), true},
    {"ItemsOnePastTheLimit", zeros(kCborMaxItems), false},
    {"ByteStringFillingTheInput", {0x43, 1, 2, 3}, true},
    {"ByteStringOneByteShort", {0x44, 1, 2, 3}, false},
    {"TextStringClaimingAnExabyte", concat({claiming(3, 1ull << 60), {'a'}}), false},
    {"MapOnePairShort", {0xa2, 0x61, 'a', 0x01}, false},
    {"ArrayClaimingTwoToTheSixtyThree", concat({claiming(4, 1ull << 63), {0x00}}), false},
    {"IndefiniteArrayWithItsBreak", {0x9f, 0x01, 0x9f, 0xff, 0xff}, true},
    {"IndefiniteArrayWithoutItsBreak", {0x9f, 0x01, 0x02}, false},
    {"IndefiniteByteStringInChunks", {0x5f, 0x41, 1, 0x42, 2, 3, 0xff}, true},
    {"IndefiniteByteStringWithATextChunk", {0x5f, 0x41, 1, 0x61, 'a', 0xff}, false},
    {"BreakOutsideAnyItem", {0xff}, false},
    {"Tagged", {0xc1, 0x00}, false},
    {"ReservedHead", {0x1c}, false},
    {"HeadCutShort", {0x19, 0x01}, false},
    {"TrailingBytes", {0x01, 0x02}, false},
    {"Empty", {}, false},
};

class BoundedDecoding : public ::testing::TestWithParam<CborCase> {};

TEST_P(BoundedDecoding, DecodesWithinTheLimitsAndNothingBeyond) {
    const CborCase& c = GetParam();
    std::optional<nlohmann::json> value = decodeBoundedCbor(c.bytes);
    ASSERT_EQ(value.has_value(), c.decodes);
    if (value) {
        // Whatever the bounded decoder accepts must mean the same as in the library's own decoder.
        // That one throws on malformed input, so it runs only for accepted cases.
        EXPECT_EQ(*value, nlohmann::json::from_cbor(c.bytes));
    }
    // The archive and the file decode through the same limits.
    if (!c.decodes) {
        // The bytes become the value of a one-pair map, so the fault lies inside an otherwise
        // proper archive. For the empty case the map simply lacks its value.
        EXPECT_FALSE(KeyedUnarchiver::fromData(concat({{0xa1, 0x61, 'k'}, c.bytes})));
        EXPECT_FALSE(DefaultsFile::decode(c.bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundedDecoding, ::testing::ValuesIn(kCborCases),
                         [](const auto& info) { return std::string(info.param.name); });

using StaleTemporaries = test::SettingsFixture;

TEST_F(StaleTemporaries, TheStoreRemovesItsOwnLeftoversAndNothingElse) {
    // A stored volume other than the default of 1.0 shows that the store read the existing file
    // while cleaning up around it.
    KeyedArchiver stored;
    stored.encodeFloat(0.5f, key("volume"));
    storeArchive(stored);
    const fs::path folder = file.parent_path();
    auto touch = [&](const char* name) {
        writeBytes(folder / name, "partial");
        return folder / name;
    };
    const fs::path leftovers[] = {touch("defaults.tmp-a8Xk2Q"), touch("defaults.tmp-zzzzzz"),
                                  touch("defaults.Ab3xYz"), touch("defaults.q9w8e7")};
    // Near misses of the leftovers' names: endings that are too long or too short, another stem, a
    // further suffix. "defaults.backup" also has six characters after its dot, so length alone
    // must not decide.
    const fs::path kept[] = {touch("defaults.unreadable-1700000000"),
                             touch("defaults.unreadable-1700000000-1"),
                             touch("defaults.backup"),
                             touch("defaults.tmp-toolong1"),
                             touch("defaults.tmp-abc"),
                             touch("other.tmp-a8Xk2Q"),
                             touch("defaults.tmp-a8Xk2Q.note")};
    // A save in progress in another process holds a lock on its temporary file.
    const fs::path inProgress = touch("defaults.tmp-Busy01");
    // flock locks belong to the open file description, so this one conflicts with a second open
    // even within the same process and can stand for another process's save.
    const int holder = ::open(inProgress.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Not a file: left for the listener.
    fs::create_directory(folder / "defaults.tmp-Dir123");
    fs::create_symlink(folder / "defaults.backup", folder / "defaults.tmp-Link12");

    // The cleanup happens during the open, so the lock must be held until this returns.
    auto store = open(nullptr);
    ::close(holder);

    EXPECT_EQ(store->settings()->volume(), 0.5f);
    EXPECT_EQ(logged.count("First Launching"), 0);
    EXPECT_EQ(logged.count("Removed 4 unfinished settings saves"), 1) << logged.joined();
    for (const fs::path& gone : leftovers) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
    }
    for (const fs::path& stays : kept) {
        EXPECT_TRUE(fs::exists(stays)) << stays;
    }
    EXPECT_TRUE(fs::exists(inProgress));
    EXPECT_TRUE(fs::is_directory(folder / "defaults.tmp-Dir123"));
    EXPECT_TRUE(fs::is_symlink(folder / "defaults.tmp-Link12"));

    // The store's own saves leave nothing behind.
    store->settings()->setVolume(0.25f);
    store->saveSettings();
    // Besides the seven kept files there are four entries: the settings file, the locked
    // temporary, the directory and the link, 11 in all.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              std::ptrdiff_t(std::size(kept) + 4));
}

}  // namespace
}  // namespace quorvi
