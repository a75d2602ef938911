#pragma once

#include <exception>
#include <string>

// The text of the error box for an exception that escaped a handler: the program's own
// sentence, with the library's text after it, so that the user never reads a bare
// "std::bad_alloc".
std::string ErrorText(const std::exception& error);
