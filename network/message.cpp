/*
 * Turns a message's identity and arguments into Traditional Chinese text. A constant table holds
 * one template for each identity in enum order, and a compile-time check of that order lets the
 * lookup use the identity as an index. Rendering fetches the template, fills its placeholders,
 * then appends the detail messages by the same route, recursively. A separate function shortens a
 * message about a table for use where the surrounding sentence already names it.
 */
#include "network/message.h"

#include <array>
#include <cstddef>
#include <utility>

// The texts are marked for Qt's lupdate, which reads this table to list the window's
// translations; the core itself has no Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, text) text
#endif

namespace {

// `text` points to a string literal, so a pointer handed out by MessageTemplate stays valid for
// the whole run.
struct Entry {
  MessageId id;
  const char* text;
};

// clang-format off
constexpr Entry kTemplates[] = {
    {MessageId::Verbatim, "%1"},
    {MessageId::NotChosen, QT_TRANSLATE_NOOP("Messages", "您未選擇起始道路或目的地哦！！")},
    {MessageId::NoRoute, QT_TRANSLATE_NOOP("Messages", "找不到從起始道路到目的地的路徑！")},
    {MessageId::NoTracedRoute, QT_TRANSLATE_NOOP("Messages", "找不到從起始道路到目的地的路徑！\n\n考慮車流量之最短路徑是沿路追蹤的走法：每到岔路就走較短的一段，走進死路便停下，所以即使有路可通也可能找不到；「最佳路徑長度」會找出最短的路徑。")},
    {MessageId::TooManyPaths, QT_TRANSLATE_NOOP("Messages", "路徑數量過多，無法列舉（上限 262144 條）")},
    {MessageId::TooMuchPathData, QT_TRANSLATE_NOOP("Messages", "路徑資料過多，無法列舉（上限 64 MiB）")},
    {MessageId::NotListed, QT_TRANSLATE_NOOP("Messages", "起始道路清單中沒有「%1」")},
    {MessageId::DestinationDropped, QT_TRANSLATE_NOOP("Messages", "新的起點到不了地圖上選的目的地「%1」，已清除目的地")},
    {MessageId::OutOfMemory, QT_TRANSLATE_NOOP("Messages", "記憶體不足，無法完成這項操作（%1）")},
    {MessageId::Unexpected, QT_TRANSLATE_NOOP("Messages", "發生未預期的錯誤：%1")},
    {MessageId::ConnectionString, QT_TRANSLATE_NOOP("Messages", "資料庫「%1」是 key=value 形式的連線字串：PostgreSQL 資料庫請以 postgresql:// URI 指定")},
    {MessageId::FileMissing, QT_TRANSLATE_NOOP("Messages", "找不到資料庫檔案「%1」")},
    {MessageId::NotAFile, QT_TRANSLATE_NOOP("Messages", "資料庫「%1」不是檔案")},
    {MessageId::AccessDatabase, QT_TRANSLATE_NOOP("Messages", "資料庫「%1」是 Microsoft Access 資料庫，必須先轉換成 SQLite 才能使用（轉換方法見 README）")},
    {MessageId::CannotOpen, QT_TRANSLATE_NOOP("Messages", "無法開啟資料庫「%1」：%2")},
    {MessageId::CannotRead, QT_TRANSLATE_NOOP("Messages", "無法讀取資料庫「%1」：%2")},
    {MessageId::NoRoadTable, QT_TRANSLATE_NOOP("Messages", "資料庫「%1」中沒有道路資料表「%2」")},
    {MessageId::HotJournal, QT_TRANSLATE_NOOP("Messages", "資料庫「%1」旁有一次寫入中斷後留下的日誌檔「%2」（hot journal），必須先還原那次寫入才能讀取；本程式只讀取資料庫，不會還原它：請用可以寫入的 sqlite3 開啟這個資料庫一次（例如 sqlite3 檔名 \"PRAGMA quick_check\"），不要刪除日誌檔")},
    {MessageId::WalNeedsWriter, QT_TRANSLATE_NOOP("Messages", "資料庫「%1」是 WAL 模式，旁邊的記錄檔「%2」必須先由可以寫入的程式處理才能讀取：請用可以寫入的 sqlite3 開啟這個資料庫一次（例如 sqlite3 檔名 \"PRAGMA wal_checkpoint\"）")},
    {MessageId::CannotLoadTable, QT_TRANSLATE_NOOP("Messages", "無法從資料庫「%1」載入道路資料表「%2」")},
    {MessageId::PgNoModule, QT_TRANSLATE_NOOP("Messages", "無法開啟 PostgreSQL 資料庫「%1」：無法載入 roadroute 的 PostgreSQL 模組（需要 Debian 套件 libpq5）：%2")},
    {MessageId::PgCannotConnect, QT_TRANSLATE_NOOP("Messages", "無法連線到 PostgreSQL 資料庫「%1」：%2")},
    {MessageId::PgCannotBegin, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」無法開始唯讀交易：%2")},
    {MessageId::PgCannotEnd, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」無法結束唯讀交易：%2")},
    {MessageId::PgCannotQueryTable, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」無法查詢道路資料表「%2」：%3")},
    {MessageId::PgNoTable, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」中沒有道路資料表「%2」")},
    {MessageId::PgCannotQueryColumns, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」無法查詢道路資料表「%2」的欄位：%3")},
    {MessageId::PgMissingColumn, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」的道路資料表「%2」缺少欄位「%3」")},
    {MessageId::PgCannotReadTable, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」無法讀取道路資料表「%2」：%3")},
    {MessageId::PgReadBroken, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」讀取道路資料表「%2」時連線中斷或發生錯誤：%3")},
    {MessageId::PgMalformed, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」傳回的道路資料表「%2」資料無法解讀：%3")},
    {MessageId::PgReadTimeout, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」讀取道路資料表「%2」超過時間上限 %3，已停止（是沒有結尾的檢視表嗎？）")},
    {MessageId::PgReadTooLarge, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」的道路資料表「%2」超過本程式可保留的 %3，已停止讀取（是沒有結尾的檢視表嗎？）")},
    {MessageId::PgNoRecords, QT_TRANSLATE_NOOP("Messages", "PostgreSQL 資料庫「%1」的道路資料表「%2」沒有任何記錄")},
    {MessageId::TableMissingColumn, QT_TRANSLATE_NOOP("Messages", "道路資料表「%1」缺少欄位「%2」")},
    {MessageId::TableNoRecords, QT_TRANSLATE_NOOP("Messages", "道路資料表「%1」沒有任何記錄")},
    {MessageId::TableCannotRead, QT_TRANSLATE_NOOP("Messages", "無法讀取道路資料表「%1」：%2")},
    {MessageId::TableReadError, QT_TRANSLATE_NOOP("Messages", "讀取道路資料表「%1」時發生錯誤：%2")},
    {MessageId::TableReadTimeout, QT_TRANSLATE_NOOP("Messages", "讀取道路資料表「%1」超過時間上限 %2，已停止（是沒有結尾的檢視表嗎？）")},
    {MessageId::TableReadTwice, QT_TRANSLATE_NOOP("Messages", "道路資料表已經讀取過一次")},
    {MessageId::MissingColumn, QT_TRANSLATE_NOOP("Messages", "缺少欄位「%1」")},
    {MessageId::NoRecords, QT_TRANSLATE_NOOP("Messages", "沒有任何記錄")},
    {MessageId::CellNoValue, QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」沒有值")},
    {MessageId::CellNotNumber, QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」不是數字：「%3」")},
    {MessageId::CellBinary, QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」是二進位資料，不是數字")},
    {MessageId::CellOutOfRange, QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」超出 32 位元整數範圍：%3")},
    {MessageId::CellNotBig5, QT_TRANSLATE_NOOP("Messages", "第 %1 筆記錄的欄位「%2」不是有效的 Big5 文字")},
};
// clang-format on

constexpr bool InOrder() {
  // The loop alone would miss rows left out at the end, since the rows before them still match
  // their indexes. kCount equals the number of identities because the enumerators count up from 0.
  if (std::size(kTemplates) != static_cast<std::size_t>(MessageId::kCount)) return false;
  // Row i must hold identity i: NotChosen is 1, so it belongs in the second row. Swapped, repeated
  // or misplaced rows fail here.
  for (std::size_t i = 0; i < std::size(kTemplates); ++i)
    if (static_cast<std::size_t>(kTemplates[i].id) != i) return false;
  return true;
}
// MessageTemplate indexes the table on the strength of this check. A new identity needs its row at
// the same position, or the build stops.
static_assert(InOrder(), "one template for each message, in the order of their identities");

// `text` with %1 … %9 replaced by `args` in one pass: what an argument holds is not read again.
std::string Filled(const char* text, const std::vector<std::string>& args) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    // At the last character p[1] is the terminating zero, which fails the digit test, so a
    // trailing % is copied as it stands. One digit is read: "%12" is the first argument followed
    // by "2".
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      const auto n = static_cast<std::size_t>(p[1] - '1');
      // A placeholder without an argument stays visible: with one argument, "%2" gives n = 1,
      // which is not below 1, and is copied through.
      if (n < args.size()) {
        out += args[n];
        // Steps onto the digit; the loop's own step then passes it.
        ++p;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

const char* MessageTemplate(MessageId id) {
  const auto i = static_cast<std::size_t>(id);
  // The bound covers kCount and values cast from outside the enum. They give an empty text rather
  // than null, so Filled can read the result without a check.
  return i < std::size(kTemplates) ? kTemplates[i].text : "";
}

std::string ChineseText(const Message& message) {
  std::string text = Filled(MessageTemplate(message.id), message.args);
  for (std::size_t i = 0; i < message.details.size(); ++i) {
    // Nested details use the same marks, so the levels run together: A with details B and D, where
    // B has detail C, reads "A：B：C；D".
    text += i == 0 ? "：" : "；";
    text += ChineseText(message.details[i]);
  }
  return text;
}

Message WithoutTable(const Message& message, const std::string& table) {
  // The emptiness test must come first, as args[0] needs an element. A message about another table
  // keeps its name, or it would seem to concern the table in the sentence.
  if (message.args.empty() || message.args[0] != table) return message;
  switch (message.id) {
    case MessageId::TableMissingColumn:
      // The column moves from the second argument to the first, where MissingColumn's template
      // expects it. Without a column an empty string fills the place, so no "%1" shows. The
      // shortened message carries no details.
      return {MessageId::MissingColumn,
              {message.args.size() > 1 ? message.args[1] : std::string()},
              {}};
    case MessageId::TableNoRecords:
      return {MessageId::NoRecords, {}, {}};
    default:
      return message;
  }
}
