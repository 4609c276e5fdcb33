#include "settings/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdio>
#include <thread>

#include "base/Log.h"
#include "settings/SecretLibrary.h"

namespace quorvi {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFieldAttribute = "field";
constexpr const char* kCallWatchKey = "quorvi-call-watch";

std::string seconds(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", duration.count() / 1000.0);
    return text;
}

// What the call in progress shares with its watchdog and with the service's prompt hook: when the
// call is to be given up, which moves as a prompt opens and is answered.
struct CallWatch {
    enum class Expired { no, answer, prompt };

    std::chrono::milliseconds answerBound{};
    std::chrono::milliseconds promptBound{};
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point deadline;
    bool promptOpen = false;
    bool finished = false;
    Expired expired = Expired::no;

    void start() {
        std::lock_guard lock(mutex);
        deadline = Clock::now() + answerBound;
        promptOpen = false;
        finished = false;
        expired = Expired::no;
    }

    // A prompt opened (a person is asked) or was answered (the service is to answer again).
    void promptMoved(bool open) {
        {
            std::lock_guard lock(mutex);
            if (finished || expired != Expired::no) {
                return;
            }
            promptOpen = open;
            deadline = Clock::now() + (open ? promptBound : answerBound);
        }
        changed.notify_all();
        if (open) {
            log("The keyring shows an unlock prompt: waiting up to " + seconds(promptBound) +
                " for it to be answered");
        }
    }

    void finish() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
    }

    // Waits for the call to finish; true when its time ran out first.
    bool runsOut() {
        std::unique_lock lock(mutex);
        while (!finished) {
            const Clock::time_point until = deadline;
            if (!changed.wait_until(lock, until, [&] { return finished || deadline != until; })) {
                expired = promptOpen ? Expired::prompt : Expired::answer;
                return true;
            }
        }
        return false;
    }
};

void promptMoved(SecretService* service, bool open) {
    auto* watch = static_cast<CallWatch*>(
        secretLibrary().object_get_data(reinterpret_cast<GObject*>(service), kCallWatchKey));
    if (watch) {
        watch->promptMoved(open);
    }
}

// The prompt hook's hold on a prompt shown asynchronously, until it is answered.
struct PromptInProgress {
    SecretService* service;
    GAsyncReadyCallback callback;
    gpointer data;
};

decltype(SecretServiceClass::prompt_async) parentPromptAsync = nullptr;
decltype(SecretServiceClass::prompt_sync) parentPromptSync = nullptr;

// How a call tells an unlock prompt from a service that does not answer. The Secret Service
// answers a call that needs a person (an unlock, the first keyring's password) with the path of a
// prompt object, "/" when nobody needs asking; libsecret hands every prompt other than "/" to the
// service class's prompt functions, and only those. A service of this type passes through them,
// so it sees a prompt open and be answered, in every call libsecret makes for us, at no cost of
// its own. Reading the path ourselves (a search that does not unlock, then Unlock on the
// service's proxy) would add a call to every start and cover lookups only.
GType promptWatchingServiceType() {
    const SecretLibrary& lib = secretLibrary();
    static const GType type = lib.type_register_static_simple(
        lib.service_get_type(), "QuorviPromptWatchingService", sizeof(SecretServiceClass),
        [](gpointer klass, gpointer) {
            auto* service = static_cast<SecretServiceClass*>(klass);
            parentPromptAsync = service->prompt_async;
            parentPromptSync = service->prompt_sync;
            // libsecret's synchronous calls run its asynchronous ones: their prompts come here.
            service->prompt_async = [](SecretService* self, SecretPrompt* prompt,
                                       const GVariantType* returnType, GCancellable* cancellable,
                                       GAsyncReadyCallback callback, gpointer data) {
                promptMoved(self, true);
                parentPromptAsync(
                    self, prompt, returnType, cancellable,
                    [](GObject* source, GAsyncResult* result, gpointer held) {
                        const PromptInProgress shown = *static_cast<PromptInProgress*>(held);
                        delete static_cast<PromptInProgress*>(held);
                        promptMoved(shown.service, false);
                        shown.callback(source, result, shown.data);
                    },
                    new PromptInProgress{self, callback, data});
            };
            service->prompt_sync = [](SecretService* self, SecretPrompt* prompt,
                                      GCancellable* cancellable, const GVariantType* returnType,
                                      GError** error) {
                promptMoved(self, true);
                GVariant* answer = parentPromptSync(self, prompt, cancellable, returnType, error);
                promptMoved(self, false);
                return answer;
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

// The service, opened at the first call, and kept for the run.
struct SecretServiceStore::Connection {
    CallWatch watch;
    SecretService* service = nullptr;

    ~Connection() {
        if (service) {
            const SecretLibrary& lib = secretLibrary();
            lib.object_set_data(reinterpret_cast<GObject*>(service), kCallWatchKey, nullptr);
            lib.object_unref(service);
        }
    }

    SecretService* open(GCancellable* cancellable) {
        if (!service) {
            const SecretLibrary& lib = secretLibrary();
            GError* error = nullptr;
            // Without its session: libsecret opens the session that carries secrets encrypted with
            // the first secret moved. A start with nothing stored needs none, and its key exchange
            // (a few milliseconds on each side) would hold back the first window.
            SecretService* opened = lib.service_open_sync(promptWatchingServiceType(), nullptr,
                                                          SECRET_SERVICE_NONE, cancellable, &error);
            if (error) {
                lib.error_free(error);
                if (opened) {
                    lib.object_unref(opened);
                }
                return nullptr;
            }
            lib.object_set_data(reinterpret_cast<GObject*>(opened), kCallWatchKey, &watch);
            service = opened;
        }
        return service;
    }
};

SecretServiceStore::SecretServiceStore(std::string schemaName,
                                       std::chrono::milliseconds answerTimeout,
                                       std::chrono::milliseconds promptTimeout)
    : _schemaName(std::move(schemaName)), _connection(std::make_unique<Connection>()) {
    _connection->watch.answerBound = answerTimeout;
    _connection->watch.promptBound = promptTimeout;
}

SecretServiceStore::~SecretServiceStore() = default;

// Runs one call on the open service with a cancellable that a watchdog cancels once the call's
// time is up (CallWatch). A call that fails or is cancelled gives `failed`.
template <class Result, class Call>
Result SecretServiceStore::bounded(Result failed, Call call) {
    std::lock_guard oneCall(_oneCallAtATime);
    const SecretLibrary& lib = secretLibrary();
    GCancellable* cancellable = lib.cancellable_new();
    CallWatch& watch = _connection->watch;
    watch.start();
    std::thread watchdog([&] {
        if (watch.runsOut()) {
            lib.cancellable_cancel(cancellable);
        }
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
    watch.finish();
    watchdog.join();
    lib.object_unref(cancellable);

    if (watch.expired == CallWatch::Expired::answer) {
        log("The Secret Service did not answer within " + seconds(watch.answerBound));
    } else if (watch.expired == CallWatch::Expired::prompt) {
        log("The keyring's unlock prompt was not answered within " + seconds(watch.promptBound));
    }
    return result;
}

CredentialStore::Lookup SecretServiceStore::lookup(const std::string& item) {
    const SecretSchema schema = makeSchema(_schemaName);
    return bounded(Lookup{Status::failed, {}},
                   [&](SecretService* service, GCancellable* cancellable, GError** error) {
                       const SecretLibrary& lib = secretLibrary();
                       ItemAttributes attributes(item);
                       // Unlocks a locked item, through a prompt when the keyring asks for one.
                       SecretValue* value = lib.service_lookup_sync(
                           service, &schema, attributes.table, cancellable, error);
                       if (!value) {
                           return Lookup{Status::notFound, {}};
                       }
                       gsize length = 0;
                       const gchar* data = lib.value_get(value, &length);
                       Lookup found{Status::found, std::string(data, length)};
                       // libsecret keeps the secret in memory that it wipes as it frees it.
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
