/*
 * Turns an exception into a Message, picking out std::bad_alloc by its dynamic type.
 */
#include "form/error_text.h"

#include <new>

Message ErrorMessage(const std::exception& error) {
  const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
  return {memory ? MessageId::OutOfMemory : MessageId::Unexpected, {error.what()}, {}};
}
