/*
 * Moves an item to the front of a list and then trims the tail; an empty item returns the list
 * untouched, even when over-long.
 */
#include "form/recent_list.h"

#include <algorithm>

std::vector<std::string> WithRecent(std::vector<std::string> list, const std::string& item,
                                    std::size_t most) {
  if (item.empty()) return list;
  std::erase(list, item);
  list.insert(list.begin(), item);
  if (list.size() > most) list.resize(most);
  return list;
}
