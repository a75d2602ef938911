#include "ui/window_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>
#include <memory>
#include <string_view>
#include <vector>

#include "routes/show.h"

namespace {

// The translation context of the program's messages and the lists' placeholders.
constexpr char kContext[] = "Messages";

// The program's sentences, with %1, %2, … where a name, a number or another text stands.
const char* const kSentences[] = {
    QT_TRANSLATE_NOOP("Messages", "您未選擇起始道路或目的地哦！！"),
    QT_TRANSLATE_NOOP("Messages", "找不到從起始道路到目的地的路徑！"),
    // clang-format off
    QT_TRANSLATE_NOOP("Messages", "%1\n\n考慮車流量之最短路徑是沿路追蹤的走法：每到岔路就走較短的一段，走進死路便停下，所以即使有路可通也可能找不到；「最佳路徑長度」會找出最短的路徑。"),
    // clang-format on
    QT_TRANSLATE_NOOP("Messages", "路徑數量過多，無法列舉（上限 262144 條）"),
    QT_TRANSLATE_NOOP("Messages", "路徑資料過多，無法列舉（上限 64 MiB）"),
    QT_TRANSLATE_NOOP("Messages", "找不到資料庫檔案「%1」"),
    QT_TRANSLATE_NOOP("Messages", "資料庫「%1」不是檔案"),
    // clang-format off
    QT_TRANSLATE_NOOP("Messages", "資料庫「%1」是 Microsoft Access 資料庫，必須先轉換成 SQLite 才能使用（轉換方法見 README）"),
    // clang-format on
    QT_TRANSLATE_NOOP("Messages", "無法開啟資料庫「%1」：%2"),
    QT_TRANSLATE_NOOP("Messages", "無法讀取資料庫「%1」：%2"),
    QT_TRANSLATE_NOOP("Messages", "資料庫「%1」中沒有道路資料表「1」"),
    QT_TRANSLATE_NOOP("Messages", "無法從資料庫「%1」載入道路資料表「1」：%2"),
    QT_TRANSLATE_NOOP("Messages", "無法從資料庫「%1」載入道路資料表「1」"),
    QT_TRANSLATE_NOOP("Messages", "缺少欄位「%1」"),
    QT_TRANSLATE_NOOP("Messages", "沒有任何記錄"),
    QT_TRANSLATE_NOOP("Messages", "道路資料表「1」缺少欄位「%1」"),
    QT_TRANSLATE_NOOP("Messages", "道路資料表「1」沒有任何記錄"),
    QT_TRANSLATE_NOOP("Messages", "無法讀取道路資料表「1」：%1"),
    QT_TRANSLATE_NOOP("Messages", "讀取道路資料表「1」時發生錯誤：%1"),
    QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」沒有值"),
    QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」不是數字：「%3」"),
    QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」是二進位資料，不是數字"),
    QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」超出 32 位元整數範圍：%3"),
    QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」不是有效的 Big5 文字"),
    QT_TRANSLATE_NOOP("Messages", "記憶體不足，無法完成這項操作（%1）"),
    QT_TRANSLATE_NOOP("Messages", "發生未預期的錯誤：%1"),
    QT_TRANSLATE_NOOP("Messages", "新的起點到不了地圖上選的目的地「%1」，已清除目的地"),
};

const char* const kPlaceholders[] = {
    QT_TRANSLATE_NOOP("Messages", "請選擇起始道路"),
    QT_TRANSLATE_NOOP("Messages", "請選擇目的道路"),
};
static_assert(std::string_view(kStartPlaceholder) == "請選擇起始道路" &&
              std::string_view(kDestinationPlaceholder) == "請選擇目的道路");

struct Sentence {
  const char* source;
  QRegularExpression pattern;  // the whole text, each %N a group
};

// A sentence's source as a pattern: its words literally, each %N any text.
QRegularExpression PatternOf(const QString& source) {
  static const QRegularExpression place(QStringLiteral("%[1-9]"));
  QString pattern = QStringLiteral("^");
  qsizetype from = 0;
  for (auto it = place.globalMatch(source); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    pattern += QRegularExpression::escape(source.mid(from, m.capturedStart() - from));
    pattern += QStringLiteral("(.*?)");
    from = m.capturedEnd();
  }
  pattern += QRegularExpression::escape(source.mid(from)) + QStringLiteral("$");
  return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
}

const std::vector<Sentence>& Sentences() {
  static const std::vector<Sentence> sentences = [] {
    std::vector<Sentence> out;
    for (const char* source : kSentences)
      out.push_back({source, PatternOf(QString::fromUtf8(source))});
    return out;
  }();
  return sentences;
}

std::vector<std::unique_ptr<QTranslator>>& Installed() {
  static std::vector<std::unique_ptr<QTranslator>> translators;
  return translators;
}

}  // namespace

WindowLanguage ChooseWindowLanguage(const QProcessEnvironment& environment) {
  QString wanted = environment.value(QStringLiteral("LANGUAGE")).section(QLatin1Char(':'), 0, 0);
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (wanted.isEmpty()) wanted = environment.value(QString::fromLatin1(name));
  return wanted.startsWith(QLatin1String("en")) ? WindowLanguage::English
                                                : WindowLanguage::TraditionalChinese;
}

bool InstallWindowTranslators(WindowLanguage language) {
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

QString TranslatedMessage(const QString& text) {
  for (const Sentence& sentence : Sentences()) {
    const QRegularExpressionMatch m = sentence.pattern.match(text);
    if (!m.hasMatch()) continue;
    const QString out = QCoreApplication::translate(kContext, sentence.source);
    // What stands in a sentence may be a sentence of its own (a loading error's detail). The
    // pieces go in at once, so that a "%1" inside a name stays as it is.
    QStringList pieces;
    for (int i = 1; i <= m.lastCapturedIndex(); ++i)
      pieces.append(TranslatedMessage(m.captured(i)));
    switch (pieces.size()) {
      case 0:
        return out;
      case 1:
        return out.arg(pieces[0]);
      case 2:
        return out.arg(pieces[0], pieces[1]);
      default:
        return out.arg(pieces[0], pieces[1], pieces[2]);
    }
  }
  return text;
}

QString ShownListText(const std::string& text) {
  for (const char* placeholder : kPlaceholders)
    if (text == placeholder) return QCoreApplication::translate(kContext, placeholder);
  return QString::fromStdString(text);
}

std::string HeldListText(const QString& shown) {
  for (const char* placeholder : kPlaceholders)
    if (shown == QCoreApplication::translate(kContext, placeholder) &&
        shown != QString::fromUtf8(placeholder))
      return placeholder;
  return shown.toStdString();
}
