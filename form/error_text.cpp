#include "form/error_text.h"

#include <new>

std::string ErrorText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return std::string("記憶體不足，無法完成這項操作（") + error.what() + "）";
  return std::string("發生未預期的錯誤：") + error.what();
}
