// OpenSSL's libcrypto, loaded when it is first needed rather than with the program: its four
// megabytes and twenty thousand relocations cost a start milliseconds before main(), and nothing
// signs or draws random bytes before a sign-in or a scrobble. The callers use OpenSSL's functions
// by their usual names; the definitions below forward each one to the library.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/LibraryFunction.h"

namespace quorvi {
namespace {

// The soname of OpenSSL 3's libcrypto.
constexpr const char* kLibraryName = "libcrypto.so.3";

// The functions our callers use, as the library defines them.
struct Functions {
    decltype(&::EVP_MD_CTX_new) mdCtxNew;
    decltype(&::EVP_MD_CTX_free) mdCtxFree;
    decltype(&::EVP_md5) md5;
    decltype(&::EVP_DigestInit_ex) digestInit;
    decltype(&::EVP_DigestUpdate) digestUpdate;
    decltype(&::EVP_DigestFinal_ex) digestFinal;
    decltype(&::RAND_bytes) randBytes;
    decltype(&::CRYPTO_memcmp) memcmp;
};

const Functions& crypto() {
    return requiredLibrary<Functions>(kLibraryName, [](void* library, Functions& f) {
        return findFunction(library, "EVP_MD_CTX_new", f.mdCtxNew) &&
               findFunction(library, "EVP_MD_CTX_free", f.mdCtxFree) &&
               findFunction(library, "EVP_md5", f.md5) &&
               findFunction(library, "EVP_DigestInit_ex", f.digestInit) &&
               findFunction(library, "EVP_DigestUpdate", f.digestUpdate) &&
               findFunction(library, "EVP_DigestFinal_ex", f.digestFinal) &&
               findFunction(library, "RAND_bytes", f.randBytes) &&
               findFunction(library, "CRYPTO_memcmp", f.memcmp);
    });
}

}  // namespace
}  // namespace quorvi

using quorvi::crypto;

extern "C" {

EVP_MD_CTX* EVP_MD_CTX_new() {
    return crypto().mdCtxNew();
}

void EVP_MD_CTX_free(EVP_MD_CTX* context) {
    crypto().mdCtxFree(context);
}

const EVP_MD* EVP_md5() {
    return crypto().md5();
}

int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
    return crypto().digestInit(context, type, engine);
}

int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t count) {
    return crypto().digestUpdate(context, data, count);
}

int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* digest, unsigned int* size) {
    return crypto().digestFinal(context, digest, size);
}

int RAND_bytes(unsigned char* buffer, int count) {
    return crypto().randBytes(buffer, count);
}

int CRYPTO_memcmp(const void* a, const void* b, size_t length) {
    return crypto().memcmp(a, b, length);
}

}  // extern "C"
