/*
 * Fills one table of function pointers, so that callers reach libsecret and GLib through the
 * fields of `SecretLibrary` instead of linked symbols. requiredLibrary gets the library's name and
 * a callback that does the filling, and secretLibrary hands out its result.
 */
#include "settings/SecretLibrary.h"

#include "base/LibraryFunction.h"

namespace quorvi {

const SecretLibrary& secretLibrary() {
    // The library's own dependencies (GLib, GObject, GIO) answer for the g_ names.
    return requiredLibrary<SecretLibrary>("libsecret-1.so.0", [](void* library, SecretLibrary& f) {
        // The chain stops at the first name that is not found and yields false, so the table
        // counts as filled only when every lookup succeeded. Names and fields are paired by hand:
        // a new field in the struct needs its own line here, with the exported name whose
        // signature the field was declared from.
        return findFunction(library, "secret_service_get_type", f.service_get_type) &&
               findFunction(library, "secret_service_open_sync", f.service_open_sync) &&
               findFunction(library, "secret_service_lookup_sync", f.service_lookup_sync) &&
               findFunction(library, "secret_service_store_sync", f.service_store_sync) &&
               findFunction(library, "secret_service_clear_sync", f.service_clear_sync) &&
               findFunction(library, "secret_value_new", f.value_new) &&
               findFunction(library, "secret_value_get", f.value_get) &&
               findFunction(library, "secret_value_unref", f.value_unref) &&
               findFunction(library, "g_type_register_static_simple",
                            f.type_register_static_simple) &&
               findFunction(library, "g_object_get_data", f.object_get_data) &&
               findFunction(library, "g_object_set_data", f.object_set_data) &&
               findFunction(library, "g_object_unref", f.object_unref) &&
               findFunction(library, "g_cancellable_new", f.cancellable_new) &&
               findFunction(library, "g_cancellable_cancel", f.cancellable_cancel) &&
               findFunction(library, "g_error_free", f.error_free) &&
               findFunction(library, "g_hash_table_new", f.hash_table_new) &&
               findFunction(library, "g_hash_table_insert", f.hash_table_insert) &&
               findFunction(library, "g_hash_table_unref", f.hash_table_unref) &&
               findFunction(library, "g_str_hash", f.str_hash) &&
               findFunction(library, "g_str_equal", f.str_equal);
    });
}

}  // namespace quorvi
