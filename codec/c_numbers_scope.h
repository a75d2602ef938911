#pragma once

#include <locale.h>

// While it lives, the calling thread reads and writes numbers through the C library in the
// C locale's spelling (uselocale, which no other thread sees): for a library that parses and
// prints its own numbers with strtod and printf (Graphviz), inside a program whose locale
// follows the user's. Where no such locale can be made, the thread's is left as it was.
class CNumbersScope {
 public:
  // The rest of the program's locale (its character set, its messages) stays as it is.
  CNumbersScope() {
    const locale_t rest = duplocale(LC_GLOBAL_LOCALE);
    c_ = newlocale(LC_NUMERIC_MASK, "C", rest);
    if (c_ == locale_t{}) {
      if (rest != locale_t{}) freelocale(rest);
      return;
    }
    before_ = uselocale(c_);
  }
  ~CNumbersScope() {
    if (c_ == locale_t{}) return;
    uselocale(before_);
    freelocale(c_);
  }
  CNumbersScope(const CNumbersScope&) = delete;
  CNumbersScope& operator=(const CNumbersScope&) = delete;

 private:
  locale_t c_{};
  locale_t before_{};
};
