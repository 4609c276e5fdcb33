#pragma once

#include <chrono>
#include <string>

#include "settings/CredentialStore.h"

namespace quorvi {

// Credentials in the Secret Service (GNOME Keyring, KWallet) through libsecret. Every call is
// bounded: a locked keyring may show an unlock prompt that nobody answers, and libsecret would
// wait on it forever.
class SecretServiceStore : public CredentialStore {
public:
    SecretServiceStore(std::string schemaName, std::chrono::milliseconds timeout);

    Lookup lookup(const std::string& item) override;
    bool store(const std::string& item, const std::string& secret) override;
    bool remove(const std::string& item) override;

private:
    std::string _schemaName;
    std::chrono::milliseconds _timeout;
};

}  // namespace quorvi
