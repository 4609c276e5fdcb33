// libcurl, loaded when it is first needed rather than with the program. With the libraries it
// brings (GnuTLS, Kerberos, LDAP, SSH and more, some twenty) it costs a start a few milliseconds
// before main() that the first window can do without: the first exchange comes later, or
// CurlHttpClient::preload() loads it meanwhile on another thread. CurlHttpClient calls curl's
// functions by their usual names; the definitions below forward each one to the library.

// The definitions below are curl's functions themselves, not calls through its checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "base/LibraryFunction.h"

namespace quorvi {
namespace {

// The soname of curl's library since 7.16.
constexpr const char* kLibraryName = "libcurl.so.4";

// curl's functions that CurlHttpClient calls, as the library defines them.
struct Functions {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
};

const Functions& curl() {
    return requiredLibrary<Functions>(kLibraryName, [](void* library, Functions& f) {
        return findFunction(library, "curl_global_init", f.globalInit) &&
               findFunction(library, "curl_easy_init", f.easyInit) &&
               findFunction(library, "curl_easy_cleanup", f.easyCleanup) &&
               findFunction(library, "curl_easy_setopt", f.easySetopt) &&
               findFunction(library, "curl_easy_perform", f.easyPerform) &&
               findFunction(library, "curl_easy_getinfo", f.easyGetinfo) &&
               findFunction(library, "curl_slist_append", f.slistAppend) &&
               findFunction(library, "curl_slist_free_all", f.slistFreeAll);
    });
}

}  // namespace
}  // namespace quorvi

using quorvi::curl;

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().globalInit(flags);
}

CURL* curl_easy_init() {
    return curl().easyInit();
}

void curl_easy_cleanup(CURL* handle) {
    curl().easyCleanup(handle);
}

// The argument's type follows from the option's number, as curl itself reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    va_list args;
    va_start(args, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = curl().easySetopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = curl().easySetopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        code = curl().easySetopt(handle, option, va_arg(args, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = curl().easySetopt(handle, option, va_arg(args, curl_off_t));
    } else {
        code = curl().easySetopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return code;
}

CURLcode curl_easy_perform(CURL* handle) {
    return curl().easyPerform(handle);
}

// Every kind of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    const CURLcode code = curl().easyGetinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return code;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().slistAppend(list, text);
}

void curl_slist_free_all(curl_slist* list) {
    curl().slistFreeAll(list);
}

}  // extern "C"
