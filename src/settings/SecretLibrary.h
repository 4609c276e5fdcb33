#pragma once

#include <libsecret/secret.h>

namespace quorvi {

// libsecret, and the GLib calls made with it, loaded when first needed rather than with the
// program. With GIO and GObject it brings eight libraries, whose relocations would cost every start
// milliseconds before main(); loaded by the thread that reads the settings, they are paid while the
// toolkit starts on the main thread (Settings::prepareSharedInstance). Only the functions the
// store calls, under their own names less the prefix.
struct SecretLibrary {
    decltype(&::secret_service_get_type) service_get_type;
    decltype(&::secret_service_open_sync) service_open_sync;
    decltype(&::secret_service_lookup_sync) service_lookup_sync;
    decltype(&::secret_service_store_sync) service_store_sync;
    decltype(&::secret_service_clear_sync) service_clear_sync;
    decltype(&::secret_value_new) value_new;
    decltype(&::secret_value_get) value_get;
    decltype(&::secret_value_unref) value_unref;
    decltype(&::g_type_register_static_simple) type_register_static_simple;
    decltype(&::g_object_get_data) object_get_data;
    decltype(&::g_object_set_data) object_set_data;
    decltype(&::g_object_unref) object_unref;
    decltype(&::g_cancellable_new) cancellable_new;
    decltype(&::g_cancellable_cancel) cancellable_cancel;
    decltype(&::g_error_free) error_free;
    decltype(&::g_hash_table_new) hash_table_new;
    decltype(&::g_hash_table_insert) hash_table_insert;
    decltype(&::g_hash_table_unref) hash_table_unref;
    decltype(&::g_str_hash) str_hash;
    decltype(&::g_str_equal) str_equal;
};

// Loaded at the first call, by whichever thread asks first. A missing library is a broken install:
// it says so and ends the program, as a missing linked library would.
const SecretLibrary& secretLibrary();

}  // namespace quorvi
