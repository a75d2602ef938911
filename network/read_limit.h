#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// How long reading a database may take before it is given up: long enough for any table
// the program can hold, short enough that a view without end (a recursive view that never
// stops, or one that filters away every row it makes) ends in an error rather than a hang.
inline constexpr std::chrono::milliseconds kDefaultReadLimit = std::chrono::seconds(60);

// `limit` as a read's message gives it: "60 s" or "0.5 s".
inline std::string LimitText(std::chrono::milliseconds limit) {
  const auto tenths = limit.count() / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    text += '.';
    text += std::to_string(tenths % 10);
  }
  return text + " s";
}

// The most bytes of rows one read of a database may keep: an eighth of the memory the
// process may have (the machine's physical memory, or less where RLIMIT_AS or RLIMIT_DATA
// says so). The network built from the rows takes a few times their size, so a table
// beyond this could not be held anyway; a view without end that sends rows faster than the
// time limit stops it ends in an error, not in running out of memory.
inline std::size_t KeptRowsLimit() {
  std::uint64_t memory = UINT64_MAX;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0)
    memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      memory = std::min<std::uint64_t>(memory, limit.rlim_cur);
  }
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(memory / 8, static_cast<std::uint64_t>(SIZE_MAX)));
}
