#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <string>

#include "network/message.h"

// The window's language. The program's own texts are written in Traditional Chinese, the
// window's default; an English window shows them through Qt's translation system
// (ui/translations/roadroute_en.ts), while the form model and the runs without a window keep
// the Chinese texts.

enum class WindowLanguage { TraditionalChinese, English };

// English when the user's locale asks for it (the first entry of LANGUAGE, else LC_ALL,
// LC_MESSAGES or LANG, starting with "en"); Traditional Chinese for every other locale.
WindowLanguage ChooseWindowLanguage(const QProcessEnvironment& environment);

// Installs the translators of `language` in the application: the window's English texts, or
// Qt's own texts (the buttons and dialogs) in Traditional Chinese. Replaces the translators
// an earlier call installed. Returns false when a translation could not be loaded; the
// window then shows the texts untranslated.
bool InstallWindowTranslators(WindowLanguage language);

// A message as the window shows it: in the window's language, with the names, numbers and
// library texts that stand in it as they are.
QString WindowText(const Message& message);

// The route box's text as the window shows it: the route's prefix and the separators between
// its road names in the window's language, the names as they are. A text that is no route
// Show wrote (one typed in) is shown as it is.
QString ShownRoute(const std::string& route);

// A unit the database names as the window shows it: the usual Chinese names of metres,
// kilometres, seconds, minutes and hours in the window's language, any other as it is.
QString ShownUnit(const std::string& unit);

// A list's text as the window shows it: its placeholder translated, any other text as it is.
QString ShownListText(const std::string& text);
// The text the form model holds for a list that shows `shown`.
std::string HeldListText(const QString& shown);
