// The one error type of the system, and the abort error.
//
// Every failure is an Exception carrying a human-readable message. Messages
// often have a headline, a blank line (CR LF CR LF) and a detail such as a path.
#pragma once

#include <stdexcept>
#include <string>

namespace brisolt {

// Separates a message's headline from its detail.
inline constexpr const char* kMessageBreak = "\r\n\r\n";

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Raised when the user asked a running conversion to stop.
class EAbort : public Exception {
 public:
  EAbort() : Exception("ABORT") {}
};

}  // namespace brisolt
