// How the store uses a credential store that fails or is counted: faults a real keyring does not
// show on demand.
#include <map>

#include "SettingsFixture.h"

namespace quorvi {
namespace {

// A keyring in memory whose failure a test can switch on at any point. Every request adds to
// calls, and stores and removals add to writes as well; both are counted before the failure check,
// so refused attempts show too.
class ScriptedStore : public CredentialStore {
public:
    Lookup lookup(const std::string& item) override {
        ++calls;
        if (failing) {
            // Kept apart from notFound: a failure says nothing about whether the item exists.
            return {Status::failed, {}};
        }
        auto it = items.find(item);
        return it == items.end() ? Lookup{Status::notFound, {}} : Lookup{Status::found, it->second};
    }
    bool store(const std::string& item, const std::string& secret) override {
        ++calls;
        ++writes;
        if (failing) {
            return false;
        }
        items[item] = secret;
        return true;
    }
    bool remove(const std::string& item) override {
        ++calls;
        ++writes;
        if (failing) {
            return false;
        }
        // Removing an item that is not there succeeds as well.
        items.erase(item);
        return true;
    }

    bool failing = false;
    int calls = 0;
    int writes = 0;
    std::map<std::string, std::string> items;
};

using CredentialPolicy = test::SettingsFixture;

TEST_F(CredentialPolicy, AnItemIsWrittenOnlyWhenItsCredentialChanged) {
    auto keyring = std::make_shared<ScriptedStore>();
    auto store = open(keyring);
    store->settings()->setToken("t1");
    store->saveSettings();
    // Taken after the first save, so only writes caused by later changes are measured.
    const int afterSignIn = keyring->writes;
    // Each pass changes the record, which gives the save something to do, but leaves the
    // credentials alone.
    for (float v = 0.1f; v < 1.0f; v += 0.1f) {
        store->settings()->setVolume(v);
        store->saveSettings();
    }
    EXPECT_EQ(keyring->writes, afterSignIn);
    store->settings()->setToken("t2");
    store->saveSettings();
    EXPECT_EQ(keyring->writes, afterSignIn + 1);
    EXPECT_EQ(keyring->items[Settings::kTokenItem], "t2");
}

TEST_F(CredentialPolicy, AfterOneFailureTheRunKeepsCredentialsInMemoryAndStopsAsking) {
    auto keyring = std::make_shared<ScriptedStore>();
    auto store = open(keyring);
    // Set only after opening, so the first failure comes from the save and not from loading.
    keyring->failing = true;
    store->settings()->setToken("vk-in-memory-only");
    store->saveSettings();
    const int callsAtFailure = keyring->calls;

    store->settings()->setSessionLastfm("lastfm-in-memory-only");
    store->saveSettings();
    store->saveSettings();
    // Neither the new Last.fm session nor the two further saves reached the keyring, not even for
    // a lookup.
    EXPECT_EQ(keyring->calls, callsAtFailure);
    EXPECT_EQ(logged.countContaining("kept in memory for this run only"), 1);
    EXPECT_EQ(store->settings()->token(), "vk-in-memory-only");
    // Both credentials end in this text, so one search covers the two.
    EXPECT_EQ(fileBytes().find("in-memory-only"), std::string::npos);
}

TEST_F(CredentialPolicy, WithNoCredentialStoreTheStoreStillComesUpAndSaysSoOnce) {
    auto store = open(nullptr);
    store->settings()->setToken("vk-token");
    store->saveSettings();
    EXPECT_EQ(logged.countContaining("kept in memory for this run only"), 1);
    EXPECT_EQ(fileBytes().find("vk-token"), std::string::npos);
}

TEST_F(CredentialPolicy, AnArchivedCredentialStaysPutWhileNoStoreCanTakeIt) {
    // Builds a settings file with the token in the archive itself, under the key "token".
    KeyedArchiver older;
    older.encodeObject(std::optional<std::string>("archived-vk-token"), key("token"));
    storeArchive(older);
    auto keyring = std::make_shared<ScriptedStore>();
    // Failing before the store opens, so the archived token cannot be moved into the keyring at
    // any point.
    keyring->failing = true;

    auto store = open(keyring);
    EXPECT_EQ(store->settings()->token(), "archived-vk-token");
    store->settings()->setVolume(0.3f);
    store->saveSettings();
    // Dropping it would sign the listener out at the next start.
    EXPECT_EQ(open(keyring)->settings()->token(), "archived-vk-token");

    // A new credential is never written in the clear, and the old one goes with the change.
    store->settings()->setToken("fresh-vk-token");
    store->saveSettings();
    // The archived and the fresh token both end in "vk-token", so this rules out either one.
    EXPECT_EQ(fileBytes().find("vk-token"), std::string::npos);
}

}  // namespace
}  // namespace quorvi
