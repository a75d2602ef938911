#pragma once

#include <string>
#include <utility>
#include <vector>

// What the program has to tell the user, by identity: the core says which message and what
// stands in it, and each surface words it in its own language. Runs without a window print
// the Traditional Chinese text (ChineseText), which is also the source the window's
// translations are made from (MessageTemplate).

enum class MessageId {
  Verbatim,  // args[0] as it stands: a library's or the system's own text

  // Show and the picks.
  NotChosen,
  NoRoute,
  NoTracedRoute,  // NoRoute, with a note on why the traced route may miss a way that exists
  TooManyPaths,
  TooMuchPathData,
  NotListed,           // %1 the start
  DestinationDropped,  // %1 the destination picked on the map

  // An exception that escaped a handler; %1 the library's text.
  OutOfMemory,
  Unexpected,

  // Opening a database; %1 the database.
  ConnectionString,
  FileMissing,
  NotAFile,
  AccessDatabase,
  CannotOpen,       // %2 the driver's reason
  CannotRead,       // %2 the driver's reason
  NoRoadTable,      // %2 the road table
  HotJournal,       // %2 the journal file
  WalNeedsWriter,   // %2 the log file
  CannotLoadTable,  // %2 the road table; the details say why

  // Opening a PostgreSQL database; %1 the database (its URI without the password).
  PgNoModule,       // %2 why the module could not be loaded
  PgCannotConnect,  // %2 the server's reason
  // Reading its road table; %1 the database, %2 the road table, %3 the server's reason.
  PgCannotBegin,  // (no table)
  PgCannotEnd,    // (no table)
  PgCannotQueryTable,
  PgNoTable,  // (no reason)
  PgCannotQueryColumns,
  PgMissingColumn,  // %3 the column
  PgCannotReadTable,
  PgReadBroken,
  PgMalformed,  // %3 the part that could not be read
  PgReadTimeout,   // %3 the time limit
  PgReadTooLarge,  // %3 the most the read may keep
  PgNoRecords,  // (no reason)

  // Reading the road table; %1 the road table.
  TableMissingColumn,  // %2 the column
  TableNoRecords,
  TableCannotRead,   // %2 the driver's reason
  TableReadError,    // %2 the driver's reason
  TableReadTimeout,  // %2 the limit
  TableReadTwice,
  // The same, under a sentence that names the table already.
  MissingColumn,  // %1 the column
  NoRecords,

  // A cell the loader cannot convert; %1 the record, %2 the column.
  CellNoValue,
  CellNotNumber,  // %3 the cell's text
  CellBinary,
  CellOutOfRange,  // %3 the value
  CellNotBig5,

  kCount  // not a message: the number of identities
};

struct Message {
  MessageId id = MessageId::Verbatim;
  // What stands for %1, %2, … in the message's text, in order.
  std::vector<std::string> args;
  // Messages that say more, shown after the text (": " and "; " between them).
  std::vector<Message> details;

  bool operator==(const Message&) const = default;
};

// A library's or the system's text, shown as it is.
inline Message VerbatimMessage(std::string text) {
  return {MessageId::Verbatim, {std::move(text)}, {}};
}

// The Traditional Chinese text of `id`, with %1, %2, … where its arguments stand; "%1" for
// Verbatim. The window's translations are keyed by this text, in the context
// kMessageContext.
const char* MessageTemplate(MessageId id);
inline constexpr char kMessageContext[] = "Messages";

// The message in Traditional Chinese, as every run without a window prints it.
std::string ChineseText(const Message& message);

// `message` under a sentence that names the road table `table` already: TableMissingColumn
// and TableNoRecords on that table lose its name; any other is returned as it is.
Message WithoutTable(const Message& message, const std::string& table);
