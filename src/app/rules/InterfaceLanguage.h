#pragma once

#include <string>
#include <vector>

namespace quorvi {

// The locale variables that choose the language of messages, as the C library reads them.
struct LocaleVariables {
    const char* lcAll = nullptr;
    const char* lcMessages = nullptr;
    const char* lang = nullptr;
};

// The interface's language: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// names the locale, and its language ("ru" of "ru_RU.UTF-8") is taken when Quorvi is translated
// into it (one of `translated`); English otherwise, the "C" and "POSIX" locales included.
std::string interfaceLanguage(const LocaleVariables& variables,
                              const std::vector<std::string>& translated);

}  // namespace quorvi
