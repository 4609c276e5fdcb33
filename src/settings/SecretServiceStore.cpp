#include "settings/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvi {
namespace {

constexpr const char* kFieldAttribute = "field";

// Runs one libsecret call with a cancellable that a watchdog cancels once the time is up.
template <class Call>
auto bounded(std::chrono::milliseconds timeout, Call call) {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, timeout, [&] { return finished; })) {
            g_cancellable_cancel(cancellable);
        }
    });
    auto result = call(cancellable);
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    g_object_unref(cancellable);
    return result;
}

// The schema names this variant's items; its one attribute names the credential field.
SecretSchema makeSchema(const std::string& name) {
    SecretSchema schema{};
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {kFieldAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;  // the zeroed entries after it end the attribute list
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string schemaName, std::chrono::milliseconds timeout)
    : _schemaName(std::move(schemaName)), _timeout(timeout) {}

CredentialStore::Lookup SecretServiceStore::lookup(const std::string& item) {
    const SecretSchema schema = makeSchema(_schemaName);
    return bounded(_timeout, [&](GCancellable* cancellable) {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(&schema, cancellable, &error, kFieldAttribute,
                                                    item.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return Lookup{Status::failed, {}};
        }
        if (!secret) {
            return Lookup{Status::notFound, {}};
        }
        Lookup found{Status::found, secret};
        secret_password_free(secret);
        return found;
    });
}

bool SecretServiceStore::store(const std::string& item, const std::string& secret) {
    const SecretSchema schema = makeSchema(_schemaName);
    const std::string label = "Quorvi " + item;
    return bounded(_timeout, [&](GCancellable* cancellable) {
        GError* error = nullptr;
        gboolean ok = secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 secret.c_str(), cancellable, &error,
                                                 kFieldAttribute, item.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return false;
        }
        return ok == TRUE;
    });
}

bool SecretServiceStore::remove(const std::string& item) {
    const SecretSchema schema = makeSchema(_schemaName);
    return bounded(_timeout, [&](GCancellable* cancellable) {
        GError* error = nullptr;
        // FALSE without an error means there was no such item: nothing to remove is success.
        secret_password_clear_sync(&schema, cancellable, &error, kFieldAttribute, item.c_str(),
                                   nullptr);
        if (error) {
            g_error_free(error);
            return false;
        }
        return true;
    });
}

}  // namespace quorvi
