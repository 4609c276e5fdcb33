/*
 * Gives a test a temporary folder and lets it reach the defaults file from two sides: through a
 * Settings store, or directly as raw bytes or a keyed archive. Both sides use the same path, so a
 * test can plant a file before it opens a store, or inspect what a save left behind. Opening a
 * second store on that path plays the part of the next start.
 */
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "settings/DefaultsFile.h"
#include "settings/KeyedArchive.h"
#include "settings/Settings.h"

namespace quorvi::test {

// A settings store in a temporary folder, with the credential store the test chooses.
class SettingsFixture : public ::testing::Test {
protected:
    static constexpr const char* kSuffix = "0123456789abcdef0123456789abcdef";

    std::unique_ptr<Settings> open(std::shared_ptr<CredentialStore> credentials) {
        return std::make_unique<Settings>(Settings::Options{file, std::move(credentials), kSuffix});
    }

    std::string fileBytes() const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The folder is made first because an ofstream does not create directories. The stream is a
    // temporary, so the bytes are flushed and the file closed before this returns.
    void writeFileBytes(const std::string& bytes) const {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // Stores an archive as an earlier version of the app might have left it.
    void storeArchive(const KeyedArchiver& archive) const {
        ASSERT_TRUE(DefaultsFile(file).write({{Settings::kDefaultsKey, archive.encodedData()}}));
    }

    KeyedUnarchiver storedArchive() const {
        DefaultsFile::Contents contents = DefaultsFile(file).read();
        EXPECT_EQ(contents.state, DefaultsFile::State::ok);
        auto archive = KeyedUnarchiver::fromData(contents.values[Settings::kDefaultsKey]);
        EXPECT_TRUE(archive.has_value());
        return *archive;
    }

    // Archive entries carry the suffix that open() hands to the store: key("volume") is "volume"
    // followed by kSuffix.
    static std::string key(const char* name) { return name + std::string(kSuffix); }

    TempDir dir;
    LogLines logged;
    // Built from dir, so it has to stay declared below it.
    std::filesystem::path file = dir.path() / "quorvi" / "defaults";
};

}  // namespace quorvi::test
