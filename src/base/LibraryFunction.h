#pragma once

#include <dlfcn.h>

namespace quorvi {

// Sets `function` to the library's function of that name (loaded with dlopen); false when the
// library has none.
template <class Function>
bool findFunction(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace quorvi
