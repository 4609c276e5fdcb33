#pragma once

#include <QString>
#include <string>
#include <utility>
#include <vector>

class QCoreApplication;

namespace quorvi {

// Puts Quorvi's texts, and the toolkit's own (a text field's context menu), into the language the
// environment's locale asks for (see interfaceLanguage), from the translations built into the
// program. Call once the application object exists and before any widget is made: a widget takes
// its texts when it is built. Answers the language chosen ("en", "ru").
QString installTranslations(QCoreApplication& application);

// The program's name as the desktop lists it, in each language it is translated into besides
// English, whatever the language of this run: language and name, for the desktop entry's
// Name[language]. None where a language has no translation of it.
std::vector<std::pair<std::string, std::string>> translatedApplicationNames(
    const std::string& name);

}  // namespace quorvi
