#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "settings/CredentialVault.h"
#include "settings/DefaultsFile.h"
#include "settings/SettingsC.h"
#include "settings/SharedValue.h"

namespace quorvi {

// The process-wide settings store: owns the current record, loads it at first use and writes it
// back when asked. Every writer changes a field and then calls saveSettings itself.
class Settings {
public:
    struct Options {
        std::filesystem::path defaultsFile;
        std::shared_ptr<CredentialStore> credentials;  // null: credentials in memory only
        std::string archiveKeySuffix;
    };

    static constexpr const char* kDefaultsKey = "com.zandel.quorvi.settings";
    static constexpr const char* kTokenItem = "token";
    static constexpr const char* kSessionLastfmItem = "sessionLastfm";
    // How long the Secret Service may take to answer before credentials stay in memory for the
    // run. It holds the start, so it is short; an unlock prompt that a person is answering gets
    // the credential store's long bound instead.
    static constexpr std::chrono::seconds kKeyringAnswerTimeout{3};

    // The app's one store, made on the first call (even when several threads call at once) with
    // the options the composition root gave, else this build's defaults file and Secret Service.
    static Settings* sharedInstance();
    // How sharedInstance() makes the store; only a call before its first use counts.
    static void configureSharedInstance(std::function<Options()> makeOptions);
    // Starts making the store on another thread, for the work before its first use to overlap
    // the Secret Service's answer; the first sharedInstance() waits for it. Once only. The thread
    // keeps the locale set when this is called.
    static void prepareSharedInstance();
    // This build's defaults file and its Secret Service items.
    static Options buildOptions();

    // Loads the record from the defaults file, or creates and saves the first-launch record; with
    // anything but a settings file at the path, moves that aside first. Never throws.
    explicit Settings(Options options);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    std::shared_ptr<SettingsC> settings() const { return _settings.load(); }
    void setSettings(std::shared_ptr<SettingsC> settings) { _settings.store(std::move(settings)); }

    // Writes the whole record: credentials to the credential store, the rest to the defaults file.
    // Saves from several threads (the app's saver, a sign-in) take turns, each writing the record
    // as it is when its turn comes, so the last to finish holds the newest.
    void saveSettings();

    // The record as a one-line key/value listing for the start-up diagnostic; credentials masked.
    std::string description() const;

private:
    void load();
    void firstLaunch();
    static std::shared_ptr<SettingsC> firstLaunchRecord();
    void takeCredential(SettingsC& record, const KeyedUnarchiver& archive, const char* item);
    void putAside(const std::string& why);

    std::string key(const char* name) const { return name + _suffix; }

    DefaultsFile _defaults;
    std::string _suffix;
    CredentialVault _vault;
    SharedValue<SettingsC> _settings;
    // Credentials read from an older archive and not yet moved into the credential store.
    std::map<std::string, std::string> _archivedCredentials;
    // False when an unreadable defaults file could not be moved aside: it is not overwritten.
    bool _canSave = true;
    std::mutex _saveMutex;
};

}  // namespace quorvi
