/*
 * Sits between the settings and the credential store and remembers in `_stored` what each item
 * holds, so that an unchanged credential costs no write. The first failed call drops the store;
 * from then on loads return nothing and saves do nothing.
 */
#include "settings/CredentialVault.h"

#include "base/Log.h"

namespace quorvi {

CredentialVault::CredentialVault(std::shared_ptr<CredentialStore> store)
    : _store(std::move(store)) {
    if (!_store) {
        giveUp();
    }
}

// Called at most once a run: afterwards there is no store left to fail.
void CredentialVault::giveUp() {
    log("Secret Service unavailable: credentials are kept in memory for this run only");
    _store.reset();
}

std::optional<std::string> CredentialVault::load(const std::string& item) {
    if (!_store) {
        return std::nullopt;
    }
    CredentialStore::Lookup found = _store->lookup(item);
    switch (found.status) {
        case CredentialStore::Status::found:
            _stored[item] = found.secret;
            return std::move(found.secret);
        case CredentialStore::Status::notFound:
            _stored[item] = std::nullopt;
            return std::nullopt;
        case CredentialStore::Status::failed:
            break;
    }
    giveUp();
    return std::nullopt;
}

void CredentialVault::save(const std::string& item, const std::optional<std::string>& secret) {
    if (!_store) {
        return;
    }
    auto known = _stored.find(item);
    // An item without an entry never matches, so saving an absent credential for an item not yet
    // loaded still asks the store to remove it. After leaveAlone it matches and is skipped.
    if (known != _stored.end() && known->second == secret) {
        return;
    }
    const bool ok = secret ? _store->store(item, *secret) : _store->remove(item);
    if (!ok) {
        giveUp();
        return;
    }
    _stored[item] = secret;
}

}  // namespace quorvi
