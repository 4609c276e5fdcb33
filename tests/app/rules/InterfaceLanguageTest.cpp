/*
 * Checks which interface language follows from the three locale variables. The first that is
 * neither null nor empty decides alone, in the order LC_ALL, LC_MESSAGES, LANG: with "C.UTF-8" in
 * LC_ALL the answer is "en" although LANG says "ru_RU.UTF-8". A language that is not on offer
 * becomes English too.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "app/rules/InterfaceLanguage.h"

namespace quorvi {
namespace {

struct LanguageCase {
    const char* name;
    LocaleVariables variables;
    const char* language;
};

// GoogleTest finds this through the argument's namespace and shows a failing case by its name
// instead of as bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.name;
}

class Language : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Language, IsChosenFromTheLocaleVariables) {
    // Only the part before the territory counts, in upper or lower case and as a whole: "RU_RU"
    // gives "ru", while "r_RU" does not.
    EXPECT_EQ(interfaceLanguage(GetParam().variables, {"en", "ru"}), GetParam().language);
}

// LC_ALL, LC_MESSAGES, LANG
INSTANTIATE_TEST_SUITE_P(
    InterfaceLanguage, Language,
    ::testing::Values(
        LanguageCase{"RussianFromLang", {nullptr, nullptr, "ru_RU.UTF-8"}, "ru"},
        LanguageCase{"LanguageWithoutTerritory", {nullptr, nullptr, "ru"}, "ru"},
        LanguageCase{"AnotherTerritoryAndAModifier", {nullptr, nullptr, "ru_UA.UTF-8@euro"}, "ru"},
        LanguageCase{"UpperCaseLanguage", {nullptr, nullptr, "RU_RU"}, "ru"},
        LanguageCase{"MessagesBeforeLang", {nullptr, "ru_RU.UTF-8", "de_DE.UTF-8"}, "ru"},
        LanguageCase{"AllBeforeMessages", {"en_GB.UTF-8", "ru_RU.UTF-8", nullptr}, "en"},
        LanguageCase{
            "TheCLocaleInAllIsEnglishWhateverLangSays", {"C.UTF-8", nullptr, "ru_RU.UTF-8"}, "en"},
        LanguageCase{"PosixIsEnglish", {nullptr, "POSIX", "ru_RU.UTF-8"}, "en"},
        LanguageCase{"AnEmptyVariableCountsAsUnset", {"", "", "ru_RU.UTF-8"}, "ru"},
        LanguageCase{"AnUntranslatedLanguageIsEnglish", {nullptr, nullptr, "uk_UA.UTF-8"}, "en"},
        LanguageCase{"APrefixOfATranslatedLanguageIsNotIt", {nullptr, nullptr, "r_RU"}, "en"},
        LanguageCase{"NothingSetIsEnglish", {nullptr, nullptr, nullptr}, "en"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvi
