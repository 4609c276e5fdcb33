#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "settings/CredentialStore.h"

namespace quorvi {

class SecretServiceReader;

// Credentials in the Secret Service (GNOME Keyring, KWallet). A start's lookups read the plain case
// straight off the bus (SecretServiceReader); everything else goes through libsecret, loaded when
// first needed (SecretLibrary). Every call is bounded, two ways. Until the service shows an unlock
// prompt nobody is being asked anything, so a service that owns its name and never answers costs
// at most the short answer bound. Once it shows a prompt, a person may be typing a password: the
// call then has the long prompt bound, and says so in the log. A prompt nobody answers would
// otherwise hold the call for ever.
class SecretServiceStore : public CredentialStore {
public:
    static constexpr std::chrono::milliseconds kPromptTimeout{60'000};

    SecretServiceStore(std::string schemaName, std::chrono::milliseconds answerTimeout,
                       std::chrono::milliseconds promptTimeout = kPromptTimeout);
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    Lookup lookup(const std::string& item) override;
    bool store(const std::string& item, const std::string& secret) override;
    bool remove(const std::string& item) override;

private:
    struct Connection;

    template <class Result, class Call>
    Result bounded(Result failed, Call call);

    std::string _schemaName;
    std::chrono::milliseconds _answerTimeout;
    std::chrono::milliseconds _promptTimeout;
    std::unique_ptr<Connection> _connection;
    std::unique_ptr<SecretServiceReader> _reader;
};

}  // namespace quorvi
