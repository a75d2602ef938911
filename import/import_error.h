#pragma once

#include <stdexcept>

// A failure that stops an import; its text is meant for the user.
class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
