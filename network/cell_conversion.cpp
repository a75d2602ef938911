/*
 * Converts table cells to integers, doubles or names by switching on the kind of cell. Each
 * converter either returns a value or throws a ConversionError naming the record and column.
 * Numeric text is parsed as a double first, and integers made from reals or text share one
 * rounding and range check.
 */
#include "network/cell_conversion.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "codec/numbers.h"

namespace {

// The error of the cell in `record` and `column`.
ConversionError CellError(MessageId id, std::size_t record, const char* column) {
  return ConversionError({id, {std::to_string(record), column}, {}});
}
// The same for a message that shows the cell's value.
ConversionError CellError(MessageId id, std::size_t record, const char* column, std::string value) {
  return ConversionError({id, {std::to_string(record), column, std::move(value)}, {}});
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string Shown(const std::string& s) {
  constexpr std::size_t kMax = 40;
  return s.size() <= kMax ? s : s.substr(0, kMax) + "…";
}

// Parses the whole text as a double; false when it is not a number.
bool ParseDouble(const std::string& text, double& out) {
  // Surrounding blanks are dropped before parsing; on failure `out` keeps its earlier value.
  const std::optional<double> v = ParseNumber(Trimmed(text));
  if (v) out = *v;
  return v.has_value();
}

int32_t RoundToInt(double v, std::size_t record, const char* column) {
  const double r = std::nearbyint(v);  // the default rounding mode: halves to even
  // Tested after rounding and before the cast, which is undefined out of range: 2147483647.4
  // passes as 2147483647, but 2147483647.5 rounds to 2147483648 and throws. The negated form also
  // catches NaN, which fails both comparisons.
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) {
    throw CellError(MessageId::CellOutOfRange, record, column, NumberG(v, 17));
  }
  return static_cast<int32_t>(r);
}

[[noreturn]] void NoValue(std::size_t record, const char* column) {
  throw CellError(MessageId::CellNoValue, record, column);
}

[[noreturn]] void BadCell(const Cell& cell, std::size_t record, const char* column) {
  if (cell.kind == Cell::Kind::BadText) throw CellError(MessageId::CellNotBig5, record, column);
  if (cell.kind == Cell::Kind::Blob) throw CellError(MessageId::CellBinary, record, column);
  // From the converters to numbers, text that did not parse ends here; this is the only one of the
  // three messages that carries the cell's text, cut by Shown.
  throw CellError(MessageId::CellNotNumber, record, column, Shown(cell.text));
}

}  // namespace

int32_t CellToInt(const Cell& cell, std::size_t record, const char* column) {
  switch (cell.kind) {
    case Cell::Kind::Null:
      // NoValue is [[noreturn]], so control cannot fall into the Integer case.
      NoValue(record, column);
    case Cell::Kind::Integer:
      if (cell.integer < std::numeric_limits<int32_t>::min() ||
          cell.integer > std::numeric_limits<int32_t>::max())
        throw CellError(MessageId::CellOutOfRange, record, column, std::to_string(cell.integer));
      return static_cast<int32_t>(cell.integer);
    case Cell::Kind::Real:
      return RoundToInt(cell.real, record, column);
    case Cell::Kind::Text: {
      // "2.5" gives 2 and "3.5" gives 4; "nan" may parse, but RoundToInt then rejects it.
      double v = 0;
      if (!ParseDouble(cell.text, v)) BadCell(cell, record, column);
      return RoundToInt(v, record, column);
    }
    default:
      BadCell(cell, record, column);
  }
}

double CellToDouble(const Cell& cell, std::size_t record, const char* column) {
  switch (cell.kind) {
    case Cell::Kind::Null:
      NoValue(record, column);
    case Cell::Kind::Integer:
      return static_cast<double>(cell.integer);
    case Cell::Kind::Real:
      return cell.real;
    case Cell::Kind::Text: {
      double v = 0;
      if (!ParseDouble(cell.text, v)) BadCell(cell, record, column);
      return v;
    }
    default:
      BadCell(cell, record, column);
  }
}

std::string CellToText(const Cell& cell, std::size_t record, const char* column) {
  switch (cell.kind) {
    case Cell::Kind::Null:
      NoValue(record, column);
    case Cell::Kind::Integer:
      return std::to_string(cell.integer);
    case Cell::Kind::Real:
      return NumberG(cell.real, 15);
    case Cell::Kind::Text:
      // Text is returned as stored, blanks included and even when empty; only the numeric
      // conversions trim.
      return cell.text;
    default:
      BadCell(cell, record, column);
  }
}
