#pragma once

#include <exception>

#include "network/message.h"

// The error box for an exception that escaped a handler: the program's own sentence, with
// the library's text in it, so that the user never reads a bare "std::bad_alloc".
Message ErrorMessage(const std::exception& error);
