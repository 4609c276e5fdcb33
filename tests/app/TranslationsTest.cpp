// The translations built into the program count as each language counts: English has one form
// for one and another for the rest, Russian three (1 and 21; 2 to 4 and 22; the rest).
#include <gtest/gtest.h>

#include <QTranslator>
#include <ostream>

namespace quorvi {
namespace {

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// or underscores.
struct PluralCase {
    const char* name;
    const char* language;
    int count;
    const char* text;
};

void PrintTo(const PluralCase& c, std::ostream* out) {
    *out << c.name;
}

class PluralForms : public ::testing::TestWithParam<PluralCase> {};

TEST_P(PluralForms, FollowTheLanguagesRule) {
    QTranslator translator;
    // For "ru" this looks for quorvi_ru in :/i18n. A failed load ends the case here, since an
    // empty translator would only give a null string below.
    ASSERT_TRUE(translator.load(QStringLiteral("quorvi_") + QLatin1String(GetParam().language),
                                QStringLiteral(":/i18n")));
    // Context and source text together are the key of the lookup and must match the catalogue
    // exactly. The translator only picks the form by the count; it leaves %n in place, so the
    // expected texts hold it too.
    EXPECT_EQ(translator.translate("quorvi::Preferences", "%n scrobble(s) waiting to be sent",
                                   nullptr, GetParam().count),
              QString::fromUtf8(GetParam().text));
}

// In Russian the last two digits go before the last one: 12 ends in 2 and 111 in 1, yet both take
// the form of 5.
INSTANTIATE_TEST_SUITE_P(
    Translations, PluralForms,
    ::testing::Values(PluralCase{"EnglishOne", "en", 1, "%n scrobble waiting to be sent"},
                      PluralCase{"EnglishTwo", "en", 2, "%n scrobbles waiting to be sent"},
                      PluralCase{"EnglishTwentyOne", "en", 21, "%n scrobbles waiting to be sent"},
                      PluralCase{"RussianOne", "ru", 1, "%n скроббл ждёт отправки"},
                      PluralCase{"RussianTwentyOne", "ru", 21, "%n скроббл ждёт отправки"},
                      PluralCase{"RussianThree", "ru", 3, "%n скроббла ждут отправки"},
                      PluralCase{"RussianTwentyTwo", "ru", 22, "%n скроббла ждут отправки"},
                      PluralCase{"RussianFive", "ru", 5, "%n скробблов ждут отправки"},
                      PluralCase{"RussianTwelve", "ru", 12, "%n скробблов ждут отправки"},
                      PluralCase{"RussianHundredEleven", "ru", 111, "%n скробблов ждут отправки"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvi
