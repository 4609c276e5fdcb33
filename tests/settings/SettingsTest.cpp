/*
 * Checks what a settings record looks like after it has gone through a defaults file and a keyring
 * and come back. The tests share one pattern: open a store, or plant a file first, change the
 * record, save it, then open a second store on the same file and keyring and compare. Where the
 * stored form itself matters, they read the file's bytes, its archive or the keyring items
 * directly. SetUp must have made the keyring before the first open().
 */
#include <chrono>
#include <filesystem>

#include "SettingsFixture.h"
#include "settings/SecretServiceStore.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

// The store against the real Secret Service of the test session (a private gnome-keyring).
class SettingsStore : public test::SettingsFixture {
protected:
    // The test's name is part of the schema, so tests do not see each other's items. Nothing is
    // stored under "probe", so notFound is a good answer here; only failed means that the service
    // cannot be used. A fatal failure in SetUp keeps the test body from running.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        keyring = std::make_shared<SecretServiceStore>(
            std::string("com.zandel.quorvi.test.") + info->name(), 5s);
        ASSERT_NE(keyring->lookup("probe").status, CredentialStore::Status::failed)
            << "no Secret Service: run the tests through `make test`";
    }

    // This open() hides the fixture's one-argument version, hence the qualified call. Stores
    // opened in one test share the keyring object, so a reopened store finds the items of the one
    // before.
    std::unique_ptr<Settings> open() { return SettingsFixture::open(keyring); }

    std::shared_ptr<SecretServiceStore> keyring;
};

TEST_F(SettingsStore, FirstLaunchStoresTheFirstLaunchValuesAndTheNextLaunchLoadsThem) {
    auto first = open();
    auto s = first->settings();
    EXPECT_EQ(s->volume(), 1.0f);
    EXPECT_TRUE(s->showIconMenubar());
    EXPECT_TRUE(s->showArtworkDock());
    EXPECT_TRUE(s->showNotafications());
    EXPECT_TRUE(s->searchArtwork());
    EXPECT_FALSE(s->repeat() || s->shuffle() || s->runTime() || s->alwaysOnTop() ||
                 s->nowPlayingTrackLastfm() || s->scrobbleTrackLastfm());
    EXPECT_EQ(s->user_id(), 0);
    EXPECT_FALSE(s->token() || s->sessionLastfm() || s->nameLastfm() || s->first_name() ||
                 s->last_name() || s->avatar());
    EXPECT_EQ(logged.count("First Launching"), 1);
    ASSERT_TRUE(std::filesystem::exists(file));

    // Nothing called saveSettings(), so the first open itself must have written the file. The log
    // count staying at 1 shows that the second open loaded that file instead of starting afresh
    // with equal values.
    auto second = open();
    EXPECT_EQ(logged.count("First Launching"), 1);
    EXPECT_EQ(*second->settings(), *s);
}

TEST_F(SettingsStore, EveryFieldSurvivesASaveAndALoad) {
    auto store = open();
    auto s = store->settings();
    s->setRepeat(true);
    s->setShuffle(true);
    s->setRunTime(true);
    s->setAlwaysOnTop(true);
    s->setVolume(1.75f);
    s->setShowIconMenubar(false);
    s->setShowArtworkDock(false);
    s->setShowNotafications(false);
    s->setSearchArtwork(false);
    s->setNowPlayingTrackLastfm(true);
    s->setScrobbleTrackLastfm(true);
    s->setSessionLastfm("lastfm-session-0042");
    s->setNameLastfm("rj");
    // This is 2^53 + 1. Passing through a double would round it to 9007199254740992 and the
    // comparison after the reload would fail.
    s->setUser_id(9'007'199'254'740'993);  // beyond a double's exact integers
    s->setToken("vk-token-7f3a");
    s->setFirst_name("Ирина \"Ira\"");
    s->setLast_name("");
    // The zero byte and 0xff would expose a path that treats the image as a C string or as UTF-8
    // text.
    s->setAvatar(std::make_shared<const ImageData>(ImageData{0x89, 'P', 'N', 'G', 0, 0xff, 13}));
    store->saveSettings();

    auto reloaded = open();
    EXPECT_EQ(*reloaded->settings(), *s);
    // The avatars are separate objects held by pointer, so the bytes behind the pointers are
    // compared here.
    EXPECT_EQ(*reloaded->settings()->avatar(), *s->avatar());
}

TEST_F(SettingsStore, CredentialsLiveInTheKeyringAndNeverInTheFile) {
    auto store = open();
    store->settings()->setToken("vk-token-secret-123");
    store->settings()->setSessionLastfm("lastfm-session-456");
    store->saveSettings();

    // Searching the raw bytes, not the decoded entries, finds a credential written as plain text
    // under whatever key.
    const std::string bytes = fileBytes();
    EXPECT_EQ(bytes.find("vk-token-secret-123"), std::string::npos);
    EXPECT_EQ(bytes.find("lastfm-session-456"), std::string::npos);
    EXPECT_EQ(keyring->lookup(Settings::kTokenItem).secret, "vk-token-secret-123");
    EXPECT_EQ(keyring->lookup(Settings::kSessionLastfmItem).secret, "lastfm-session-456");

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Signing out of both services clears the fields; the items go with them.
    store->settings()->setToken(std::nullopt);
    store->settings()->setSessionLastfm(std::nullopt);
    store->saveSettings();
    // The item has to be gone, not merely hold an empty secret: lookup tells the two apart by its
    // status.
    EXPECT_EQ(keyring->lookup(Settings::kTokenItem).status, CredentialStore::Status::notFound);
    EXPECT_EQ(keyring->lookup(Settings::kSessionLastfmItem).status,
              CredentialStore::Status::notFound);
    auto reloaded = open();
    EXPECT_FALSE(reloaded->settings()->token());
    EXPECT_FALSE(reloaded->settings()->sessionLastfm());
}

// An archive that exists makes this a later launch, even with only two entries in it. A missing
// volume therefore reads as 0.0 and not as the 1.0 of a first launch, and a missing
// showIconMenubar as false.
TEST_F(SettingsStore, AnArchiveWithoutAnEntryReadsItAsOffOrZeroNotAsTheFirstLaunchValue) {
    KeyedArchiver older;
    older.encodeBool(true, key("repeat"));
    older.encodeInteger(77, key("user_id"));
    storeArchive(older);

    auto store = open();
    EXPECT_EQ(store->settings()->volume(), 0.0f);
    EXPECT_FALSE(store->settings()->showIconMenubar());
    EXPECT_TRUE(store->settings()->repeat());
    EXPECT_EQ(store->settings()->user_id(), 77);
    EXPECT_EQ(logged.count("First Launching"), 0);
}

TEST_F(SettingsStore, RunTimeIsStoredUnderLowerCaseRuntime) {
    auto store = open();
    store->settings()->setRunTime(true);
    store->saveSettings();

    // Keys are case sensitive, so the accessor's spelling "runTime" must be absent while "runtime"
    // is present. Renaming either stored key, or correcting "showNotafications", would make
    // existing files lose those values.
    KeyedUnarchiver archive = storedArchive();
    EXPECT_TRUE(archive.decodeBoolForKey(key("runtime")));
    EXPECT_FALSE(archive.containsKey(key("runTime")));
    EXPECT_TRUE(archive.containsKey(key("showNotafications")));
    EXPECT_TRUE(open()->settings()->runTime());
}

TEST_F(SettingsStore, UnreadableDataIsKeptAsideAndTheStoreComesUpWithFirstLaunchValues) {
    // A defaults file holding the given archive bytes.
    auto fileWith = [](const Bytes& archive) {
        // The outer map is built by hand, in the shape storeArchive() gives it, so that the file
        // around the archive stays valid CBOR while the archive inside is wrong.
        Bytes all =
            nlohmann::json::to_cbor({{Settings::kDefaultsKey, nlohmann::json::binary(archive)}});
        return std::string(all.begin(), all.end());
    };
    // A well-formed archive whose volume is a string where a float is expected.
    KeyedArchiver wrongType;
    wrongType.encodeObject(std::optional<std::string>("loud"), key("volume"));
    const std::string wellFormed = fileWith(KeyedArchiver().encodedData());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not CBOR at all", "this is not an archive"},
        {"empty file", ""},
        {"truncated file", wellFormed.substr(0, wellFormed.size() - 1)},
        {"archive that is not a map", fileWith(Bytes{0x83, 1, 2, 3})},
        {"entry of the wrong type", fileWith(wrongType.encodedData())},
        {"integer beyond 64 bits signed",
         fileWith(nlohmann::json::to_cbor({{key("user_id"), std::uint64_t(1) << 63}}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy set aside by the previous case; without this the count of exactly one
        // below would fail from the second case on.
        std::filesystem::remove_all(file.parent_path());
        writeFileBytes(c.bytes);
        ASSERT_TRUE(keyring->store(Settings::kTokenItem, "vk-token-of-the-listener"));
        // Each case has a log of its own, so that the count below covers just this open.
        test::LogLines caseLog;

        auto store = open();
        EXPECT_EQ(store->settings()->volume(), 1.0f);
        EXPECT_TRUE(store->settings()->showIconMenubar());
        EXPECT_EQ(caseLog.countContaining("is kept as"), 1) << caseLog.joined();

        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with("defaults.unreadable-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream in(aside[0], std::ios::binary);
        // The copy must match the planted bytes exactly, including the case where they are empty.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
        EXPECT_EQ(DefaultsFile(file).read().state, DefaultsFile::State::ok);
        // Nor is the credential the listener still has in the keyring deleted.
        EXPECT_EQ(keyring->lookup(Settings::kTokenItem).secret, "vk-token-of-the-listener");
    }
}

TEST_F(SettingsStore, ACredentialLeftInAnOlderArchiveMovesIntoTheKeyring) {
    KeyedArchiver older;
    older.encodeObject(std::optional<std::string>("archived-vk-token"), key("token"));
    older.encodeObject(std::optional<std::string>("archived-session"), key("sessionLastfm"));
    older.encodeFloat(0.5f, key("volume"));
    storeArchive(older);
    // The keyring's own item wins over the archived one.
    ASSERT_TRUE(keyring->store(Settings::kSessionLastfmItem, "keyring-session"));

    auto store = open();
    EXPECT_EQ(store->settings()->token(), "archived-vk-token");
    EXPECT_EQ(store->settings()->sessionLastfm(), "keyring-session");

    store->saveSettings();
    // Both planted values begin with "archived", so one search covers the two. With the token gone
    // from the file, the open below can only get it from the keyring.
    EXPECT_EQ(fileBytes().find("archived"), std::string::npos);
    EXPECT_EQ(keyring->lookup(Settings::kTokenItem).secret, "archived-vk-token");
    EXPECT_EQ(open()->settings()->token(), "archived-vk-token");
}

TEST_F(SettingsStore, DescriptionListsTheRecordWithCredentialsMasked) {
    auto store = open();
    const std::string fresh = store->description();
    EXPECT_NE(fresh.find("volume = 1;"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("runtime = 0;"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("user_id = 0;"), std::string::npos) << fresh;
    // Fields without a value are left out altogether, name included, unlike flags and numbers,
    // which are listed even when they are 0.
    for (const char* absent :
         {"token", "sessionLastfm", "first_name", "last_name", "nameLastfm", "avatar"}) {
        EXPECT_EQ(fresh.find(absent), std::string::npos) << absent << " in " << fresh;
    }
    EXPECT_EQ(fresh.find('\n'), std::string::npos);

    store->settings()->setToken("vk-token-never-shown");
    store->settings()->setSessionLastfm("session-never-shown");
    store->settings()->setFirst_name("Ira");
    store->settings()->setVolume(0.25f);
    const std::string signedIn = store->description();
    // Both planted credentials end in "never-shown", so one search covers them. The mask still
    // tells that a credential is set.
    EXPECT_EQ(signedIn.find("never-shown"), std::string::npos) << signedIn;
    EXPECT_NE(signedIn.find("token = \"<set>\";"), std::string::npos) << signedIn;
    EXPECT_NE(signedIn.find("sessionLastfm = \"<set>\";"), std::string::npos) << signedIn;
    EXPECT_NE(signedIn.find("first_name = Ira;"), std::string::npos) << signedIn;
    EXPECT_NE(signedIn.find("volume = 0.25;"), std::string::npos) << signedIn;
}

}  // namespace
}  // namespace quorvi
