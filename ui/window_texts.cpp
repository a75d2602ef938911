/*
 * Turns the Chinese texts held by the model into what the window displays, and list texts back
 * again. The Chinese text itself is the lookup key in Qt's translation system, so a text without a
 * translation comes out unchanged. InstallWindowTranslators decides what the lookups find; texts
 * converted before it runs are not updated by this code.
 */
#include "ui/window_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <string_view>
#include <vector>

#include "routes/enumerate.h"
#include "form/show_boxes.h"

namespace {

// The translation context of the program's messages and the lists' placeholders.
constexpr const char* kContext = kMessageContext;

// How a message and its details are joined: "%1" the text so far, "%2" the next detail.
const char* const kFirstDetail = QT_TRANSLATE_NOOP("Messages", "%1：%2");
const char* const kNextDetail = QT_TRANSLATE_NOOP("Messages", "%1；%2");

const char* const kPlaceholders[] = {
    QT_TRANSLATE_NOOP("Messages", "請選擇起始道路"),
    QT_TRANSLATE_NOOP("Messages", "請選擇目的道路"),
};
// The marking macro needs literals, so the placeholders are repeated above. If a constant changed
// alone, lookups would silently miss; this stops the build instead.
static_assert(std::string_view(kStartPlaceholder) == "請選擇起始道路" &&
              std::string_view(kDestinationPlaceholder) == "請選擇目的道路");

// The units importers write in Chinese.
const char* const kUnits[] = {
    QT_TRANSLATE_NOOP("Messages", "公尺"), QT_TRANSLATE_NOOP("Messages", "公里"),
    QT_TRANSLATE_NOOP("Messages", "秒"),   QT_TRANSLATE_NOOP("Messages", "分鐘"),
    QT_TRANSLATE_NOOP("Messages", "小時"),
};

// The route's prefix and separator, as Show writes them.
const char* const kRouteWords[] = {
    QT_TRANSLATE_NOOP("Messages", "從"),
    QT_TRANSLATE_NOOP("Messages", "－＞"),
};
// ShownRoute uses kRouteWords by index: 0 is the prefix, 1 the separator.
static_assert(std::string_view(kRoutePrefix) == "從" && std::string_view(kPathSeparator) == "－＞");

// Owns the installed translators, since QCoreApplication keeps only pointers to them.
std::vector<std::unique_ptr<QTranslator>>& Installed() {
  static std::vector<std::unique_ptr<QTranslator>> translators;
  return translators;
}

// `text` with %1 … %9 replaced by `args` in one pass, so that a "%1" inside a name stays.
QString Filled(const QString& text, const std::vector<std::string>& args) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1') &&
        text[i + 1] <= QLatin1Char('9')) {
      const auto n = static_cast<std::size_t>(text[i + 1].unicode() - u'1');
      // A placeholder without an argument stays as written: with two arguments, "%3" is copied
      // through. Only one digit is read, so "%10" is the first argument followed by "0".
      if (n < args.size()) {
        out += QString::fromStdString(args[n]);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

WindowLanguage ChooseWindowLanguage(const QProcessEnvironment& environment) {
  // "en_GB:de" gives "en_GB". An empty first entry falls through to the variables below.
  QString wanted = environment.value(QStringLiteral("LANGUAGE")).section(QLatin1Char(':'), 0, 0);
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (wanted.isEmpty()) wanted = environment.value(QString::fromLatin1(name));
  return wanted.startsWith(QLatin1String("en")) ? WindowLanguage::English
                                                : WindowLanguage::TraditionalChinese;
}

bool InstallWindowTranslators(WindowLanguage language) {
  // Translators are removed from the application before clear() destroys them. This happens before
  // loading, so a failed load leaves none of them installed.
  for (const auto& translator : Installed()) QCoreApplication::removeTranslator(translator.get());
  Installed().clear();
  auto translator = std::make_unique<QTranslator>();
  const bool loaded = language == WindowLanguage::English
                          ? translator->load(QStringLiteral(":/i18n/roadroute_en.qm"))
                          : translator->load(QStringLiteral("qtbase_zh_TW"),
                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (!loaded) return false;
  QCoreApplication::installTranslator(translator.get());
  Installed().push_back(std::move(translator));
  return true;
}

QString WindowText(const Message& message) {
  QString text =
      message.id == MessageId::Verbatim
          ? QString::fromStdString(message.args.empty() ? std::string() : message.args[0])
          : Filled(QCoreApplication::translate(kContext, MessageTemplate(message.id)),
                   message.args);
  // Details are folded in one at a time, each with its own details already expanded by the
  // recursive call. A text T with details A and B becomes "T：A", then "T：A；B" when untranslated.
  for (std::size_t i = 0; i < message.details.size(); ++i)
    text = Filled(QCoreApplication::translate(kContext, i == 0 ? kFirstDetail : kNextDetail),
                  {text.toStdString(), WindowText(message.details[i]).toStdString()});
  return text;
}

QString ShownRoute(const std::string& route) {
  const std::string_view prefix = kRoutePrefix;
  // Typed text without the prefix returns here, so separators in it are left alone.
  if (!route.starts_with(prefix)) return QString::fromStdString(route);
  QString names = QString::fromStdString(route.substr(prefix.size()));
  names.replace(QString::fromUtf8(kPathSeparator),
                QCoreApplication::translate(kContext, kRouteWords[1]));
  return QCoreApplication::translate(kContext, kRouteWords[0]) + names;
}

QString ShownUnit(const std::string& unit) {
  for (const char* known : kUnits)
    if (unit == known) return QCoreApplication::translate(kContext, known);
  return QString::fromStdString(unit);
}

QString ShownListText(const std::string& text) {
  for (const char* placeholder : kPlaceholders)
    if (text == placeholder) return QCoreApplication::translate(kContext, placeholder);
  return QString::fromStdString(text);
}

std::string HeldListText(const QString& shown) {
  // Reverses ShownListText by translating each placeholder again and comparing, so it must run
  // under the same translators that produced `shown`. An untranslated placeholder reaches the last
  // return, which gives the same text.
  for (const char* placeholder : kPlaceholders)
    if (shown == QCoreApplication::translate(kContext, placeholder) &&
        shown != QString::fromUtf8(placeholder))
      return placeholder;
  return shown.toStdString();
}
