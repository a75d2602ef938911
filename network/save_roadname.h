#pragma once

#include <string>

// One entry of a name list: a chain of entries from a head along `next`. An entry with an
// empty name is a free slot that the next name added fills. An entry does not own the entry
// after it; the query state owns all entries of the current list.
struct Save_roadname {
  std::string roadname;
  Save_roadname* next = nullptr;
};
