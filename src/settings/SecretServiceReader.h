#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace quorvi {

// Reads credentials straight from the Secret Service over its D-Bus protocol, the secret carried
// encrypted (a Diffie-Hellman session, AES-128 as the protocol defines it). It speaks only the
// plain case of a start: an unlocked item, or none. Anything else (a locked item, which needs an
// unlock prompt; a service that offers no encrypted session; an error) it hands over to the full
// client (libsecret), which is loaded only then. libdbus and libgcrypt come with the toolkit
// already; libsecret would bring GIO and its type system to every start.
class SecretServiceReader {
public:
    enum class Outcome {
        found,
        notFound,
        // The service owns its name but did not answer within the bound.
        noAnswer,
        // Not the plain case: the full client must read it.
        handOver,
    };
    struct Read {
        Outcome outcome = Outcome::handOver;
        std::string secret;
    };

    // The session's group: the 1024-bit MODP group of RFC 2409 (the second Oakley group), whose
    // generator is 2. In hexadecimal, most significant first.
    static constexpr const char* kPrimeHex =
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E"
        "34"
        "04DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5C"
        "B6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

    SecretServiceReader(std::string schemaName, std::chrono::milliseconds answerTimeout);
    ~SecretServiceReader();
    SecretServiceReader(const SecretServiceReader&) = delete;
    SecretServiceReader& operator=(const SecretServiceReader&) = delete;

    // The item's secret. The connection is opened by the first read, the encrypted session by the
    // first secret read, and both kept for the next; a read that hands over closes them.
    Read read(const std::string& item);

private:
    struct Session;

    std::string _schemaName;
    std::chrono::milliseconds _answerTimeout;
    std::unique_ptr<Session> _session;
};

}  // namespace quorvi
