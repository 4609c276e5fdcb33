#include "settings/Settings.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <clocale>
#include <mutex>
#include <thread>
#include <vector>

#include "base/BuildConfig.h"
#include "base/Log.h"
#include "settings/SecretServiceStore.h"

namespace quorvi {
namespace {

constexpr const char* kCredentialMask = "<set>";

// Strings as the diagnostic listing shows them: bare when plainly a word, else quoted.
std::string quoted(const std::string& text) {
    bool bare = !text.empty();
    for (unsigned char c : text) {
        bare = bare && (std::isalnum(c) || c == '_' || c == '.');
    }
    if (bare) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "\"";
}

std::string number(float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

namespace {

std::mutex sharedOptionsMutex;
std::function<Settings::Options()> sharedOptions;

}  // namespace

Settings::Options Settings::buildOptions() {
    return Options{
        .defaultsFile = DefaultsFile::userPath(buildConfig().settingsDirName),
        .credentials = std::make_shared<SecretServiceStore>(buildConfig().credentialSchema,
                                                            kKeyringAnswerTimeout),
        .archiveKeySuffix = buildConfig().archiveKeySuffix,
    };
}

void Settings::configureSharedInstance(std::function<Options()> makeOptions) {
    std::lock_guard lock(sharedOptionsMutex);
    sharedOptions = std::move(makeOptions);
}

void Settings::prepareSharedInstance() {
    static std::once_flag started;
    std::call_once(started, [] {
        // The thread reads with its own copy of the locale it starts with: the main thread may
        // set the global one meanwhile (the toolkit does as it starts), and reading that while it
        // is set is not safe.
        const locale_t own = ::duplocale(LC_GLOBAL_LOCALE);
        // Not joined: whoever needs the store waits for it in sharedInstance(), and it lives as
        // long as the process.
        std::thread([own] {
            if (own) {
                ::uselocale(own);
            }
            sharedInstance();
            if (own) {
                ::uselocale(LC_GLOBAL_LOCALE);
                ::freelocale(own);
            }
        }).detach();
    });
}

Settings* Settings::sharedInstance() {
    // A function-local static is initialised exactly once, even under concurrent first calls.
    static Settings shared([] {
        std::lock_guard lock(sharedOptionsMutex);
        return sharedOptions ? sharedOptions() : buildOptions();
    }());
    return &shared;
}

Settings::Settings(Options options)
    : _defaults(std::move(options.defaultsFile)),
      _suffix(std::move(options.archiveKeySuffix)),
      _vault(std::move(options.credentials)) {
    try {
        load();
    } catch (const std::exception& e) {
        // Reading guards against every damage known; whatever is left must still not end the
        // process. The file stays as it is, since what happened to it is not known.
        log(std::string("Settings could not be loaded (") + e.what() +
            "); first-launch settings are used and not saved this run");
        _canSave = false;
        _vault.leaveAlone(kTokenItem);
        _vault.leaveAlone(kSessionLastfmItem);
        setSettings(firstLaunchRecord());
    }
}

void Settings::load() {
    if (int removed = _defaults.removeStaleTemporaries(); removed > 0) {
        log("Removed " + std::to_string(removed) + " unfinished settings saves");
    }
    DefaultsFile::Contents stored = _defaults.read();
    if (stored.state == DefaultsFile::State::unreadable) {
        putAside("Settings file could not be read (" + stored.problem + ")");
        firstLaunch();
        return;
    }
    auto data = stored.values.find(kDefaultsKey);
    if (data == stored.values.end()) {
        firstLaunch();
        return;
    }
    std::optional<KeyedUnarchiver> archive = KeyedUnarchiver::fromData(data->second);
    std::unique_ptr<SettingsC> record =
        archive ? SettingsC::initWithCoder(*archive, _suffix) : nullptr;
    if (!record) {
        putAside("Settings could not be decoded");
        firstLaunch();
        return;
    }
    takeCredential(*record, *archive, kTokenItem);
    takeCredential(*record, *archive, kSessionLastfmItem);
    setSettings(std::move(record));
}

// The credential store's item wins; an archive written before credentials moved there may still
// carry the value, which is then taken from it.
void Settings::takeCredential(SettingsC& record, const KeyedUnarchiver& archive, const char* item) {
    std::optional<std::string> secret = _vault.load(item);
    const bool isToken = std::string_view(item) == kTokenItem;
    if (secret) {
        isToken ? record.setToken(secret) : record.setSessionLastfm(secret);
        return;
    }
    std::optional<std::string> archived = archive.decodeStringForKey(key(item));
    if (archived) {
        _archivedCredentials[item] = *archived;
    }
}

void Settings::putAside(const std::string& why) {
    // The fresh record that replaces it carries no credentials; that must not delete the items.
    _vault.leaveAlone(kTokenItem);
    _vault.leaveAlone(kSessionLastfmItem);
    std::optional<std::filesystem::path> aside = _defaults.moveAside();
    if (aside) {
        log(why + "; it is kept as " + aside->string());
    } else {
        _canSave = false;
        log(why + " and could not be moved aside; settings will not be saved this run");
    }
}

std::shared_ptr<SettingsC> Settings::firstLaunchRecord() {
    auto record = std::make_shared<SettingsC>();
    record->setVolume(1.0f);
    record->setShowIconMenubar(true);
    record->setShowArtworkDock(true);
    record->setShowNotafications(true);
    record->setSearchArtwork(true);
    return record;
}

void Settings::firstLaunch() {
    log("First Launching");
    setSettings(firstLaunchRecord());
    saveSettings();
}

void Settings::saveSettings() {
    std::lock_guard lock(_saveMutex);
    std::shared_ptr<SettingsC> record = settings();
    KeyedArchiver archiver;
    record->encodeWithCoder(archiver, _suffix);

    const std::pair<const char*, std::optional<std::string>> credentials[] = {
        {kTokenItem, record->token()},
        {kSessionLastfmItem, record->sessionLastfm()},
    };
    for (const auto& [item, secret] : credentials) {
        _vault.save(item, secret);
        auto archived = _archivedCredentials.find(item);
        const bool stillOnlyInArchive = !_vault.available() &&
                                        archived != _archivedCredentials.end() &&
                                        secret == archived->second;
        // A credential read from an older archive stays there only while the credential store
        // cannot take it; dropping it would sign the listener out. Nothing new is written there.
        if (!stillOnlyInArchive) {
            archiver.removeObjectForKey(key(item));
            if (_vault.available()) {
                _archivedCredentials.erase(item);
            }
        }
    }

    if (!_canSave) {
        return;
    }
    if (!_defaults.write({{kDefaultsKey, archiver.encodedData()}})) {
        log("Settings could not be saved to " + _defaults.path().string());
    }
}

std::string Settings::description() const {
    std::shared_ptr<SettingsC> record = settings();
    std::map<std::string, std::string> table;
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    auto text = [&](const char* name, const std::optional<std::string>& value) {
        if (value) {
            table[name] = quoted(*value);
        }
    };
    auto secret = [&](const char* name, const std::optional<std::string>& value) {
        if (value) {
            table[name] = quoted(kCredentialMask);
        }
    };
    table["user_id"] = std::to_string(record->user_id());
    secret("token", record->token());
    text("first_name", record->first_name());
    text("last_name", record->last_name());
    table["nowPlayingTrackLastfm"] = flag(record->nowPlayingTrackLastfm());
    table["scrobbleTrackLastfm"] = flag(record->scrobbleTrackLastfm());
    secret("sessionLastfm", record->sessionLastfm());
    text("nameLastfm", record->nameLastfm());
    table["showIconMenubar"] = flag(record->showIconMenubar());
    table["showArtworkDock"] = flag(record->showArtworkDock());
    table["showNotafications"] = flag(record->showNotafications());
    table["searchArtwork"] = flag(record->searchArtwork());
    table["repeat"] = flag(record->repeat());
    table["shuffle"] = flag(record->shuffle());
    table["runtime"] = flag(record->runTime());
    table["alwaysOnTop"] = flag(record->alwaysOnTop());
    table["volume"] = number(record->volume());

    // One line, so the start-up diagnostic stays one log line.
    std::string out = "{";
    for (const auto& [name, value] : table) {
        out += " " + name + " = " + value + ";";
    }
    return out + " }";
}

}  // namespace quorvi
