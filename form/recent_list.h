#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A list of recently used items (databases, folders), most recent first: `item` put in front,
// an earlier copy of it dropped, and no more than `most` kept.
std::vector<std::string> WithRecent(std::vector<std::string> list, const std::string& item,
                                    std::size_t most);
