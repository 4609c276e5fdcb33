#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

#include "app/rules/InterfaceLanguage.h"
#include "base/Log.h"

namespace quorvi {
namespace {

// The languages built into the program (resources/translations); English is the texts' own.
const std::vector<std::string> kTranslated{"en", "ru"};
const QString kBuiltIn = QStringLiteral(":/i18n");

// The variants' names (cmake/BuildValues.cmake), as the desktop entry translates them.
[[maybe_unused]] constexpr const char* kApplicationNames[] = {
    QT_TRANSLATE_NOOP("DesktopEntry", "Quorvi"),
    QT_TRANSLATE_NOOP("DesktopEntry", "Quorvi Demo"),
};

// A translator kept by the application for the rest of the run, or none when the file is absent.
bool load(QCoreApplication& application, const QString& name, const QString& folder) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(name, folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace

QString installTranslations(QCoreApplication& application) {
    const QString language = QString::fromStdString(interfaceLanguage(
        {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")}, kTranslated));
    // The toolkit's own come with the system's Qt, where it has them: without, they stay English.
    // Installed first, so that ours are looked in first.
    if (language != QStringLiteral("en")) {
        load(application, QStringLiteral("qtbase_") + language,
             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    // English carries only its plural forms; the other texts are their own English.
    if (!load(application, QStringLiteral("quorvi_") + language, kBuiltIn)) {
        log("No translation built in for " + language.toStdString());
    }
    return language;
}

std::vector<std::pair<std::string, std::string>> translatedApplicationNames(
    const std::string& name) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const std::string& language : kTranslated) {
        QTranslator translator;
        if (language == "en" ||
            !translator.load(QStringLiteral("quorvi_") + QString::fromStdString(language),
                             kBuiltIn)) {
            continue;
        }
        const QString translated = translator.translate("DesktopEntry", name.c_str());
        if (!translated.isEmpty()) {
            names.emplace_back(language, translated.toStdString());
        }
    }
    return names;
}

}  // namespace quorvi
