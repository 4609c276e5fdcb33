/*
 * Reads a secret straight from the Secret Service over D-Bus, without libsecret. read connects if
 * it has no session, searches for the item, opens the encrypted session once an unlocked item
 * turns up, then fetches and decrypts the secret. Steps return a value or a Failed outcome:
 * noAnswer when the service stayed silent, handOver for what is left to the full client. A failed
 * step drops the connection and its key, so the next read starts afresh; a found or absent item
 * keeps them for reuse. The calls of one read that wait for an answer share one deadline.
 */
#include "settings/SecretServiceReader.h"

#include <dbus/dbus.h>
#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace quorvi {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = SecretServiceReader::Outcome;

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
// Named to the service in OpenSession. The prime, key, block and digest sizes below and the
// derivation in sessionKey belong to this algorithm, so they change together.
constexpr const char* kAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
constexpr const char* kFieldAttribute = "field";
// libsecret names every item of a schema with this attribute; its lookups match it.
constexpr const char* kSchemaAttribute = "xdg:schema";

constexpr std::size_t kPrimeBytes = 128;
constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kBlockBytes = 16;
constexpr std::size_t kDigestBytes = 32;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct PendingUnref {
    void operator()(DBusPendingCall* pending) const { dbus_pending_call_unref(pending); }
};
using Pending = std::unique_ptr<DBusPendingCall, PendingUnref>;

// A connection from dbus_connection_open_private is the caller's own and must be closed before its
// last reference goes; a shared one must not be closed this way.
struct ConnectionClose {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

struct MpiRelease {
    void operator()(gcry_mpi_t number) const { gcry_mpi_release(number); }
};
using Mpi = std::unique_ptr<std::remove_pointer_t<gcry_mpi_t>, MpiRelease>;

// A failed step says how the read ends.
struct Failed {
    Outcome outcome;
};

// Holds a value or the reason there is none; `failure` means something only when the value is
// absent. The test asks whether a value is present, not what it is, so a Step<bool> holding false
// would still pass. The constructors are implicit so that a step can return either its plain
// result or a Failed.
template <class T>
struct Step {
    Step(T value) : value(std::move(value)) {}
    Step(Failed failed) : failure(failed.outcome) {}
    explicit operator bool() const { return value.has_value(); }
    std::optional<T> value;
    Outcome failure = Outcome::handOver;
};

constexpr Failed kHandOver{Outcome::handOver};

// Fixes the end when it is made, so consecutive calls share one bound: out of 1000 ms, a first
// call that takes 300 leaves 700 for the next. The steady clock keeps changes of the system time
// out of it.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds bound) : _end(Clock::now() + bound) {}
    // What is left, for libdbus: at least a millisecond, so a spent bound still times out.
    int remainingMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(_end - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
    }

private:
    Clock::time_point _end;
};

Message serviceCall(const char* method) {
    return Message(dbus_message_new_method_call(kService, kServicePath, kServiceInterface, method));
}

void appendBytes(DBusMessageIter* into, const unsigned char* bytes, std::size_t size) {
    DBusMessageIter array;
    dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &array);
    dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &bytes, static_cast<int>(size));
    dbus_message_iter_close_container(into, &array);
}

// Reads a byte array the iterator is at, or nothing when it is something else.
std::optional<std::vector<unsigned char>> bytesAt(DBusMessageIter* at) {
    if (dbus_message_iter_get_arg_type(at) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(at) != DBUS_TYPE_BYTE) {
        return std::nullopt;
    }
    DBusMessageIter array;
    dbus_message_iter_recurse(at, &array);
    const unsigned char* bytes = nullptr;
    int size = 0;
    dbus_message_iter_get_fixed_array(&array, &bytes, &size);
    // The bytes belong to the message, so they are copied out; an empty array gives an empty
    // vector, not nothing.
    return std::vector<unsigned char>(bytes, bytes + size);
}

// Asks the call and waits for its answer, within what is left of the read's bound. The answer
// counts when it has the expected signature. An answer that never came (libdbus makes it a
// NoReply error at the bound) is the service's silence; any other error, or an answer of another
// shape, is left to the full client.
Step<Message> ask(DBusConnection* connection, Message call, const char* signature,
                  const Deadline& deadline) {
    // Sending on a closed connection can succeed and still leave `sent` null, hence the separate
    // check for it.
    DBusPendingCall* sent = nullptr;
    if (!call ||
        !dbus_connection_send_with_reply(connection, call.get(), &sent, deadline.remainingMs()) ||
        !sent) {
        return kHandOver;
    }
    Pending pending(sent);
    dbus_pending_call_block(pending.get());
    Message reply(dbus_pending_call_steal_reply(pending.get()));
    if (!reply) {
        return kHandOver;
    }
    if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
        const char* name = dbus_message_get_error_name(reply.get());
        const bool silent = name && std::strcmp(name, DBUS_ERROR_NO_REPLY) == 0;
        return Failed{silent ? Outcome::noAnswer : Outcome::handOver};
    }
    // Callers walk the reply without checking each step because its signature is checked here, so
    // each must pass the exact shape it reads. Only the inside of a variant stays open, which is
    // why bytesAt looks at the types again.
    if (!dbus_message_has_signature(reply.get(), signature)) {
        return kHandOver;
    }
    return reply;
}

Mpi prime() {
    gcry_mpi_t number = nullptr;
    gcry_mpi_scan(&number, GCRYMPI_FMT_HEX, SecretServiceReader::kPrimeHex, 0, nullptr);
    return Mpi(number);
}

// HMAC-SHA256 of `data` under `key`.
std::array<unsigned char, kDigestBytes> hmac(const unsigned char* key, std::size_t keySize,
                                             const unsigned char* data, std::size_t dataSize) {
    std::array<unsigned char, kDigestBytes> digest{};
    gcry_md_hd_t md = nullptr;
    if (gcry_md_open(&md, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC) == 0) {
        gcry_md_setkey(md, key, keySize);
        gcry_md_write(md, data, dataSize);
        std::memcpy(digest.data(), gcry_md_read(md, GCRY_MD_SHA256), digest.size());
        gcry_md_close(md);
    }
    return digest;
}

// The session key: HKDF-SHA256 of the shared secret, with no salt and no info, as the protocol
// defines it. The shared secret counts as many bytes as the prime, leading zeros included.
std::array<unsigned char, kKeyBytes> sessionKey(gcry_mpi_t shared) {
    std::array<unsigned char, kPrimeBytes> secret{};
    std::size_t size = 0;
    // The number is measured first and then written right-aligned: a shared secret of 126 bytes
    // starts at offset 2 and leaves two zero bytes in front. Without them the two sides would
    // derive different keys whenever the leading byte is zero.
    gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &size, shared);
    gcry_mpi_print(GCRYMPI_FMT_USG, secret.data() + (secret.size() - size), size, nullptr, shared);
    const std::array<unsigned char, kDigestBytes> noSalt{};
    std::array<unsigned char, kDigestBytes> pseudoRandom =
        hmac(noSalt.data(), noSalt.size(), secret.data(), secret.size());
    // The expansion's first block is the HMAC of the info, empty here, followed by the counter
    // byte 1. Its 32 bytes already cover the 16 the key needs, so no second block follows.
    const unsigned char firstBlock = 1;
    std::array<unsigned char, kDigestBytes> expanded =
        hmac(pseudoRandom.data(), pseudoRandom.size(), &firstBlock, 1);
    std::array<unsigned char, kKeyBytes> key{};
    std::memcpy(key.data(), expanded.data(), key.size());
    // Unlike a plain memset on buffers about to go out of scope, explicit_bzero is not optimised
    // away. The returned key is wiped by the Session that stores it.
    explicit_bzero(secret.data(), secret.size());
    explicit_bzero(pseudoRandom.data(), pseudoRandom.size());
    explicit_bzero(expanded.data(), expanded.size());
    return key;
}

// AES-128-CBC with PKCS#7 padding; nothing when the padding does not check out.
std::optional<std::string> decrypt(const std::array<unsigned char, kKeyBytes>& key,
                                   const std::vector<unsigned char>& iv,
                                   const std::vector<unsigned char>& sealed) {
    // CBC works on whole blocks and the padding adds at least one byte, so an empty or uneven
    // input cannot be valid. The check also guarantees that plain.back() below has a byte to read.
    if (iv.size() != kBlockBytes || sealed.empty() || sealed.size() % kBlockBytes != 0) {
        return std::nullopt;
    }
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0) != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> plain(sealed.size());
    const bool decrypted =
        gcry_cipher_setkey(cipher, key.data(), key.size()) == 0 &&
        gcry_cipher_setiv(cipher, iv.data(), iv.size()) == 0 &&
        gcry_cipher_decrypt(cipher, plain.data(), plain.size(), sealed.data(), sealed.size()) == 0;
    gcry_cipher_close(cipher);
    std::optional<std::string> secret;
    // The last byte tells how many padding bytes there are, and each of them holds that number. A
    // 20-byte secret comes as 32 bytes ending in twelve bytes of 12, and 32 - 12 gives 20; a
    // 16-byte secret carries a whole extra block of 16s.
    const std::size_t padding = plain.back();
    bool padded = decrypted && padding >= 1 && padding <= kBlockBytes;
    for (std::size_t i = 0; padded && i < padding; ++i) {
        padded = plain[plain.size() - 1 - i] == padding;
    }
    if (padded) {
        secret.emplace(reinterpret_cast<const char*>(plain.data()), plain.size() - padding);
    }
    explicit_bzero(plain.data(), plain.size());
    return secret;
}

}  // namespace

// One connection to the session bus and, once a secret is to be moved, one encrypted session with
// the service on it.
struct SecretServiceReader::Session {
    Connection connection;
    // The service's name for the encrypted session. Empty means that none is open yet, and `key`
    // is then not usable either.
    std::string path;
    std::array<unsigned char, kKeyBytes> key{};

    // Runs whenever the session is dropped, be it by a failed read or together with the reader.
    ~Session() { explicit_bzero(key.data(), key.size()); }

    static Step<std::unique_ptr<Session>> connect() {
        static std::once_flag ready;
        // Both libraries are set up before their first use here, and once is enough however many
        // sessions follow.
        std::call_once(ready, [] {
            dbus_threads_init_default();
            gcry_check_version(nullptr);
        });
        // Where the bus is not named, the full client finds it (or starts one) as GLib does.
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || !*address) {
            return kHandOver;
        }
        DBusError error;
        dbus_error_init(&error);
        auto session = std::make_unique<Session>();
        // Private, so that closing it cannot cut off other users of libdbus in the program, as
        // closing a shared connection would.
        session->connection.reset(dbus_connection_open_private(address, &error));
        dbus_error_free(&error);
        if (!session->connection) {
            return kHandOver;
        }
        // A bus that goes away must not end the program, libdbus's default for bus connections.
        dbus_connection_set_exit_on_disconnect(session->connection.get(), FALSE);
        // The bus takes Hello first; the calls behind it need not wait for its answer.
        Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, "Hello"));
        if (!hello || !dbus_connection_send(session->connection.get(), hello.get(), nullptr)) {
            return kHandOver;
        }
        return session;
    }

    // Opens the encrypted session, unless it is open: a key exchange, whose key is then derived
    // as the protocol defines. Left for the first secret to move: a start with nothing stored
    // needs none.
    Step<bool> encrypted(const Deadline& deadline) {
        if (!path.empty()) {
            return true;
        }
        // A Diffie-Hellman exchange: each side publishes 2^private mod prime and raises the
        // other's public key to its own private one, which gives both the same secret. With prime
        // 23 and private keys 6 and 15, the public keys are 18 and 16, and 16^6 and 18^15 both
        // leave 4.
        Mpi group = prime();
        Mpi privateKey(gcry_mpi_new(1024));
        // Below 2^1023, so below the prime.
        gcry_mpi_randomize(privateKey.get(), 1023, GCRY_STRONG_RANDOM);
        Mpi ourKey(gcry_mpi_new(1024));
        Mpi generator(gcry_mpi_set_ui(nullptr, 2));
        gcry_mpi_powm(ourKey.get(), generator.get(), privateKey.get(), group.get());
        std::array<unsigned char, kPrimeBytes> ourBytes{};
        std::size_t ourSize = 0;
        gcry_mpi_print(GCRYMPI_FMT_USG, ourBytes.data(), ourBytes.size(), &ourSize, ourKey.get());

        Message call = serviceCall("OpenSession");
        DBusMessageIter arguments;
        DBusMessageIter input;
        dbus_message_iter_init_append(call.get(), &arguments);
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &kAlgorithm);
        // The input travels in a variant because its content depends on the algorithm; the
        // signature given here must match what appendBytes writes.
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, "ay", &input);
        appendBytes(&input, ourBytes.data(), ourSize);
        dbus_message_iter_close_container(&arguments, &input);
        Step<Message> reply = ask(connection.get(), std::move(call), "vo", deadline);
        if (!reply) {
            return Failed{reply.failure};
        }
        // The reply holds the service's public key in a variant and then the session's path.
        // `sessionPath` points into the reply, so it is copied into `path` before the reply is
        // freed.
        DBusMessageIter output;
        dbus_message_iter_init(reply.value->get(), &arguments);
        dbus_message_iter_recurse(&arguments, &output);
        std::optional<std::vector<unsigned char>> theirs = bytesAt(&output);
        dbus_message_iter_next(&arguments);
        const char* sessionPath = nullptr;
        dbus_message_iter_get_basic(&arguments, &sessionPath);
        if (!theirs || theirs->empty() || theirs->size() > kPrimeBytes) {
            return kHandOver;
        }

        gcry_mpi_t scanned = nullptr;
        gcry_mpi_scan(&scanned, GCRYMPI_FMT_USG, theirs->data(), theirs->size(), nullptr);
        Mpi theirKey(scanned);
        // 1 < their key < prime - 1: anything else would make the shared secret guessable.
        Mpi highest(gcry_mpi_new(1024));
        gcry_mpi_sub_ui(highest.get(), group.get(), 1);
        if (!theirKey || gcry_mpi_cmp_ui(theirKey.get(), 1) <= 0 ||
            gcry_mpi_cmp(theirKey.get(), highest.get()) >= 0) {
            return kHandOver;
        }
        Mpi shared(gcry_mpi_new(1024));
        gcry_mpi_powm(shared.get(), theirKey.get(), privateKey.get(), group.get());
        key = sessionKey(shared.get());
        // Set last: a non-empty path is what marks the session as open, so a failure above leaves
        // it unopened.
        path = sessionPath;
        return true;
    }

    // Asks for the items whose field attribute is the item name and whose schema matches. The
    // reply has two lists of object paths, the unlocked items first and the locked ones second, an
    // order read relies on.
    Step<Message> search(const std::string& schemaName, const std::string& item,
                         const Deadline& deadline) {
        Message call = serviceCall("SearchItems");
        DBusMessageIter arguments;
        DBusMessageIter attributes;
        dbus_message_iter_init_append(call.get(), &arguments);
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{ss}", &attributes);
        const std::pair<const char*, const char*> pairs[] = {
            {kFieldAttribute, item.c_str()},
            {kSchemaAttribute, schemaName.c_str()},
        };
        for (const auto& [name, value] : pairs) {
            DBusMessageIter entry;
            dbus_message_iter_open_container(&attributes, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &value);
            dbus_message_iter_close_container(&attributes, &entry);
        }
        dbus_message_iter_close_container(&arguments, &attributes);
        return ask(connection.get(), std::move(call), "aoao", deadline);
    }

    // Needs encrypted to have succeeded: `path` tells the service which session to seal the secret
    // for, and `key` opens the answer. A secret that cannot be decrypted is handed over, not
    // reported as absent.
    Step<Read> secretOf(const std::string& itemPath, const Deadline& deadline) {
        Message call = serviceCall("GetSecrets");
        DBusMessageIter arguments;
        DBusMessageIter items;
        dbus_message_iter_init_append(call.get(), &arguments);
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "o", &items);
        const char* wanted = itemPath.c_str();
        dbus_message_iter_append_basic(&items, DBUS_TYPE_OBJECT_PATH, &wanted);
        dbus_message_iter_close_container(&arguments, &items);
        const char* sessionPath = path.c_str();
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_OBJECT_PATH, &sessionPath);
        Step<Message> reply = ask(connection.get(), std::move(call), "a{o(oayays)}", deadline);
        if (!reply) {
            return Failed{reply.failure};
        }

        DBusMessageIter secrets;
        DBusMessageIter entry;
        dbus_message_iter_init(reply.value->get(), &arguments);
        dbus_message_iter_recurse(&arguments, &secrets);
        for (; dbus_message_iter_get_arg_type(&secrets) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&secrets)) {
            dbus_message_iter_recurse(&secrets, &entry);
            const char* entryPath = nullptr;
            dbus_message_iter_get_basic(&entry, &entryPath);
            if (itemPath != entryPath) {
                continue;
            }
            // The secret is a structure of session path, initialisation vector, sealed bytes and
            // content type, walked in that order; the content type is not needed.
            DBusMessageIter secret;
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &secret);
            dbus_message_iter_next(&secret);  // the session it was sealed for: ours
            std::optional<std::vector<unsigned char>> iv = bytesAt(&secret);
            dbus_message_iter_next(&secret);
            std::optional<std::vector<unsigned char>> sealed = bytesAt(&secret);
            std::optional<std::string> value =
                iv && sealed ? decrypt(key, *iv, *sealed) : std::nullopt;
            if (sealed) {
                explicit_bzero(sealed->data(), sealed->size());
            }
            if (!value) {
                return kHandOver;
            }
            return Read{Outcome::found, std::move(*value)};
        }
        // Found by the search but gone before its secret was asked for.
        return Read{Outcome::notFound, {}};
    }
};

SecretServiceReader::SecretServiceReader(std::string schemaName,
                                         std::chrono::milliseconds answerTimeout)
    : _schemaName(std::move(schemaName)), _answerTimeout(answerTimeout) {}

// Defined here because destroying `_session` needs the complete Session type.
SecretServiceReader::~SecretServiceReader() = default;

SecretServiceReader::Read SecretServiceReader::read(const std::string& item) {
    const Deadline deadline(_answerTimeout);
    // Ends the read and closes the connection with it, so a reply that still comes late cannot
    // turn up in the next read.
    auto ended = [this](Outcome outcome) {
        _session.reset();
        return Read{outcome, {}};
    };
    if (!_session) {
        Step<std::unique_ptr<Session>> connected = Session::connect();
        if (!connected) {
            return ended(connected.failure);
        }
        _session = std::move(*connected.value);
    }
    Step<Message> found = _session->search(_schemaName, item, deadline);
    if (!found) {
        return ended(found.failure);
    }

    DBusMessageIter arguments;
    DBusMessageIter paths;
    dbus_message_iter_init(found.value->get(), &arguments);
    dbus_message_iter_recurse(&arguments, &paths);
    // This is the list of unlocked items; when several match, the first one is taken. An empty
    // list reports the invalid type, which fails this test.
    if (dbus_message_iter_get_arg_type(&paths) == DBUS_TYPE_OBJECT_PATH) {
        const char* unlocked = nullptr;
        dbus_message_iter_get_basic(&paths, &unlocked);
        Step<bool> encrypted = _session->encrypted(deadline);
        if (!encrypted) {
            return ended(encrypted.failure);
        }
        Step<Read> read = _session->secretOf(unlocked, deadline);
        return read ? std::move(*read.value) : ended(read.failure);
    }
    // No item is unlocked; the second list tells a locked item from no item at all.
    dbus_message_iter_next(&arguments);
    dbus_message_iter_recurse(&arguments, &paths);
    if (dbus_message_iter_get_arg_type(&paths) == DBUS_TYPE_OBJECT_PATH) {
        // Locked: unlocking it may show a prompt, which the full client waits for.
        return ended(Outcome::handOver);
    }
    // Both lists are empty. The service did answer, so the item counts as absent and the session
    // stays open for the next read.
    return Read{Outcome::notFound, {}};
}

}  // namespace quorvi
