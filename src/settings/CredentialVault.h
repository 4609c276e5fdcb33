#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "settings/CredentialStore.h"

namespace quorvi {

// How the settings use the credential store: an item is written only when its credential changed
// (volume changes save often), and after the first failure in a run the store is not asked again;
// the credentials then live in memory for the rest of the run, never in the clear on disk.
class CredentialVault {
public:
    // A null store means none is available: memory only from the start.
    explicit CredentialVault(std::shared_ptr<CredentialStore> store);

    // Nothing when no item is stored, or when the store cannot be reached.
    std::optional<std::string> load(const std::string& item);
    // A present credential is written to its item, an absent one deletes it.
    void save(const std::string& item, const std::optional<std::string>& secret);

    bool available() const { return _store != nullptr; }

    // Leaves an item as it is until its credential is first set: used when the settings file was
    // unreadable, so a fresh record does not wipe credentials the listener still has.
    void leaveAlone(const std::string& item) { _stored[item] = std::nullopt; }

private:
    void giveUp();

    std::shared_ptr<CredentialStore> _store;
    // What the store holds for each item as far as this run knows; no entry: not known yet.
    std::map<std::string, std::optional<std::string>> _stored;
};

}  // namespace quorvi
