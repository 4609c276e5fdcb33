#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "settings/CredentialStore.h"

namespace quorvi {

// Credentials in the Secret Service (GNOME Keyring, KWallet), through libsecret, loaded when first
// needed (SecretLibrary): at a start, by the thread that reads the settings while the toolkit
// starts. libsecret waits D-Bus's own 25 s for an answer and for ever for a prompt, so every call
// is bounded here, two ways. While no unlock prompt is open nobody is being asked anything, so a
// service that owns its name and never answers costs at most the short answer bound. While one is
// open a person may be typing a password: the call then has the long prompt bound, and says so in
// the log; once the prompt is answered, the rest of the call has the short bound again. A prompt
// nobody answers would otherwise hold the call for ever. Calls run one at a time, so that a prompt
// is always the call's in progress.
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
    std::mutex _oneCallAtATime;
    std::unique_ptr<Connection> _connection;
};

}  // namespace quorvi
