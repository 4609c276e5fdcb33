#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace quorvi {

// Sets `function` to the library's function of that name (loaded with dlopen); false when the
// library has none.
template <class Function>
bool findFunction(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// The functions of a library this program cannot do without, loaded at the first call: `find`
// fills them in from the opened library (false when one is missing). Loaded once, by whichever
// thread asks first; others asking meanwhile wait for it. Kept for the life of the process, as a
// linked library would be. A missing library is a broken install, and says so before ending.
template <class Functions, class Find>
const Functions& requiredLibrary(const char* name, Find find) {
    static const std::optional<Functions> loaded = [&]() -> std::optional<Functions> {
        void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        Functions functions{};
        if (!library || !find(library, functions)) {
            return std::nullopt;
        }
        return functions;
    }();
    if (!loaded) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "%s cannot be loaded: %s\n", name, why ? why : "");
        std::abort();
    }
    return *loaded;
}

}  // namespace quorvi
