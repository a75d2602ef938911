#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "network/message.h"
#include "network/road_table.h"

// A cell that cannot be converted to the type read. The message names the record (1-based,
// in table order) and the column.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(Message message)
      : std::runtime_error(ChineseText(message)), message_(std::move(message)) {}
  const Message& message() const { return message_; }

 private:
  Message message_;
};

// A 32-bit integer. Integers out of range are errors; a real number or a numeric text is
// rounded to the nearest integer, halves to even, as the old platform's conversion did.
int32_t CellToInt(const Cell& cell, std::size_t record, const char* column);

// A double. Numeric texts are accepted, including "inf" and "nan".
double CellToDouble(const Cell& cell, std::size_t record, const char* column);

// A name. Numbers are turned into their decimal text.
std::string CellToText(const Cell& cell, std::size_t record, const char* column);
