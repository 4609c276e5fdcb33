#include "settings/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/Log.h"
#include "settings/SecretLibrary.h"
#include "settings/SecretServiceReader.h"

namespace quorvi {
namespace {

constexpr const char* kFieldAttribute = "field";
constexpr const char* kPromptWatchKey = "quorvi-prompt-watch";

std::string seconds(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", duration.count() / 1000.0);
    return text;
}

// What an open service shares with its prompt hook and with the watchdog of the call in progress.
struct PromptWatch {
    std::atomic<bool> shown{false};
    std::chrono::milliseconds bound{};
};

// Every prompt the service shows passes through the hook below on its way to these.
decltype(SecretServiceClass::prompt_async) parentPromptAsync = nullptr;
decltype(SecretServiceClass::prompt_sync) parentPromptSync = nullptr;

void notePrompt(SecretService* self) {
    auto* watch = static_cast<PromptWatch*>(
        secretLibrary().object_get_data(reinterpret_cast<GObject*>(self), kPromptWatchKey));
    if (watch && !watch->shown.exchange(true)) {
        log("The keyring shows an unlock prompt: waiting up to " + seconds(watch->bound) +
            " for it to be answered");
    }
}

// A SecretService that notes when it shows a prompt (an unlock, or the first keyring's password).
// A service that never answers shows none, which is how the two are told apart.
GType promptNotingServiceType() {
    const SecretLibrary& lib = secretLibrary();
    static const GType type = lib.type_register_static_simple(
        lib.service_get_type(), "QuorviPromptNotingService", sizeof(SecretServiceClass),
        [](gpointer klass, gpointer) {
            auto* service = static_cast<SecretServiceClass*>(klass);
            parentPromptAsync = service->prompt_async;
            parentPromptSync = service->prompt_sync;
            service->prompt_async = [](SecretService* self, SecretPrompt* prompt,
                                       const GVariantType* returnType, GCancellable* cancellable,
                                       GAsyncReadyCallback callback, gpointer data) {
                notePrompt(self);
                parentPromptAsync(self, prompt, returnType, cancellable, callback, data);
            };
            service->prompt_sync = [](SecretService* self, SecretPrompt* prompt,
                                      GCancellable* cancellable, const GVariantType* returnType,
                                      GError** error) {
                notePrompt(self);
                return parentPromptSync(self, prompt, cancellable, returnType, error);
            };
        },
        sizeof(SecretService), nullptr, GTypeFlags(0));
    return type;
}

// The schema names this variant's items; its one attribute names the credential field.
SecretSchema makeSchema(const std::string& name) {
    SecretSchema schema{};
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {kFieldAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;  // the zeroed entries after it end the attribute list
}

// The attributes that find one item of the schema.
struct ItemAttributes {
    explicit ItemAttributes(const std::string& item) {
        const SecretLibrary& lib = secretLibrary();
        table = lib.hash_table_new(lib.str_hash, lib.str_equal);
        // Neither is copied: both outlive the table.
        lib.hash_table_insert(table, const_cast<char*>(kFieldAttribute),
                              const_cast<char*>(item.c_str()));
    }
    ~ItemAttributes() { secretLibrary().hash_table_unref(table); }
    ItemAttributes(const ItemAttributes&) = delete;
    ItemAttributes& operator=(const ItemAttributes&) = delete;
    GHashTable* table = nullptr;
};

}  // namespace

// The service, opened at the first call with its session, and kept for the run.
struct SecretServiceStore::Connection {
    PromptWatch watch;
    SecretService* service = nullptr;

    ~Connection() {
        if (service) {
            const SecretLibrary& lib = secretLibrary();
            lib.object_set_data(reinterpret_cast<GObject*>(service), kPromptWatchKey, nullptr);
            lib.object_unref(service);
        }
    }

    SecretService* open(GCancellable* cancellable) {
        if (!service) {
            const SecretLibrary& lib = secretLibrary();
            GError* error = nullptr;
            // The session that carries secrets encrypted is opened by the first call that moves a
            // secret. A start with nothing stored needs none, and its key exchange (a few
            // milliseconds on each side) would hold back the first window.
            SecretService* opened = lib.service_open_sync(promptNotingServiceType(), nullptr,
                                                          SECRET_SERVICE_NONE, cancellable, &error);
            if (error) {
                lib.error_free(error);
                if (opened) {
                    lib.object_unref(opened);
                }
                return nullptr;
            }
            lib.object_set_data(reinterpret_cast<GObject*>(opened), kPromptWatchKey, &watch);
            service = opened;
        }
        return service;
    }
};

SecretServiceStore::SecretServiceStore(std::string schemaName,
                                       std::chrono::milliseconds answerTimeout,
                                       std::chrono::milliseconds promptTimeout)
    : _schemaName(std::move(schemaName)),
      _answerTimeout(answerTimeout),
      _promptTimeout(promptTimeout),
      _connection(std::make_unique<Connection>()),
      _reader(std::make_unique<SecretServiceReader>(_schemaName, answerTimeout)) {
    _connection->watch.bound = promptTimeout;
}

SecretServiceStore::~SecretServiceStore() = default;

// Runs one call on the open service with a cancellable that a watchdog cancels once the time is
// up: the answer bound, stretched to the prompt bound when the service shows a prompt in time. A
// call that fails or is cancelled gives `failed`.
template <class Result, class Call>
Result SecretServiceStore::bounded(Result failed, Call call) {
    const SecretLibrary& lib = secretLibrary();
    GCancellable* cancellable = lib.cancellable_new();
    PromptWatch& watch = _connection->watch;
    watch.shown = false;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    enum class Expired { no, answer, prompt } expired = Expired::no;
    const auto start = std::chrono::steady_clock::now();
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        auto isFinished = [&] { return finished; };
        if (done.wait_until(lock, start + _answerTimeout, isFinished)) {
            return;
        }
        if (!watch.shown) {
            expired = Expired::answer;
        } else if (done.wait_until(lock, start + _promptTimeout, isFinished)) {
            return;
        } else {
            expired = Expired::prompt;
        }
        lib.cancellable_cancel(cancellable);
    });

    Result result = failed;
    if (SecretService* service = _connection->open(cancellable)) {
        GError* error = nullptr;
        result = call(service, cancellable, &error);
        if (error) {
            lib.error_free(error);
            result = failed;
        }
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    lib.object_unref(cancellable);

    if (expired == Expired::answer) {
        log("The Secret Service did not answer within " + seconds(_answerTimeout));
    } else if (expired == Expired::prompt) {
        log("The keyring's unlock prompt was not answered within " + seconds(_promptTimeout));
    }
    return result;
}

CredentialStore::Lookup SecretServiceStore::lookup(const std::string& item) {
    // The plain case, as a start meets it, without loading libsecret.
    SecretServiceReader::Read read = _reader->read(item);
    switch (read.outcome) {
        case SecretServiceReader::Outcome::found:
            return Lookup{Status::found, std::move(read.secret)};
        case SecretServiceReader::Outcome::notFound:
            return Lookup{Status::notFound, {}};
        case SecretServiceReader::Outcome::noAnswer:
            // Asking again through libsecret would only wait as long again.
            log("The Secret Service did not answer within " + seconds(_answerTimeout));
            return Lookup{Status::failed, {}};
        case SecretServiceReader::Outcome::handOver:
            break;
    }
    const SecretSchema schema = makeSchema(_schemaName);
    return bounded(Lookup{Status::failed, {}},
                   [&](SecretService* service, GCancellable* cancellable, GError** error) {
                       const SecretLibrary& lib = secretLibrary();
                       ItemAttributes attributes(item);
                       SecretValue* value = lib.service_lookup_sync(
                           service, &schema, attributes.table, cancellable, error);
                       if (!value) {
                           return Lookup{Status::notFound, {}};
                       }
                       gsize length = 0;
                       const gchar* data = lib.value_get(value, &length);
                       Lookup found{Status::found, std::string(data, length)};
                       lib.value_unref(value);
                       return found;
                   });
}

bool SecretServiceStore::store(const std::string& item, const std::string& secret) {
    const SecretSchema schema = makeSchema(_schemaName);
    const std::string label = "Quorvi " + item;
    return bounded(false, [&](SecretService* service, GCancellable* cancellable, GError** error) {
        const SecretLibrary& lib = secretLibrary();
        ItemAttributes attributes(item);
        SecretValue* value =
            lib.value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        const gboolean ok =
            lib.service_store_sync(service, &schema, attributes.table, SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), value, cancellable, error);
        lib.value_unref(value);
        return ok == TRUE;
    });
}

bool SecretServiceStore::remove(const std::string& item) {
    const SecretSchema schema = makeSchema(_schemaName);
    return bounded(false, [&](SecretService* service, GCancellable* cancellable, GError** error) {
        ItemAttributes attributes(item);
        // FALSE without an error means there was no such item: nothing to remove is success.
        secretLibrary().service_clear_sync(service, &schema, attributes.table, cancellable, error);
        return true;
    });
}

}  // namespace quorvi
