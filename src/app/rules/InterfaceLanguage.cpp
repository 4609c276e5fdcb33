#include "app/rules/InterfaceLanguage.h"

#include <algorithm>
#include <cctype>

namespace quorvi {
namespace {

constexpr const char* kEnglish = "en";

// "language[_territory][.codeset][@modifier]": the language part, in lower case.
std::string languageOf(const std::string& locale) {
    const std::size_t end = locale.find_first_of("_.@");
    std::string language = locale.substr(0, end);
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return language;
}

}  // namespace

std::string interfaceLanguage(const LocaleVariables& variables,
                              const std::vector<std::string>& translated) {
    // An empty variable counts as unset; the first set one decides, even when it says "C".
    for (const char* value : {variables.lcAll, variables.lcMessages, variables.lang}) {
        if (value && *value) {
            const std::string language = languageOf(value);
            const bool known =
                std::find(translated.begin(), translated.end(), language) != translated.end();
            return known ? language : kEnglish;
        }
    }
    return kEnglish;
}

}  // namespace quorvi
