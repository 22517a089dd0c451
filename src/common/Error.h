// The one error type of the system, and the abort error.
//
// Every failure is an Exception carrying a human-readable message: a
// headline and, for most, a detail such as a path, separated by a blank line
// (CR LF CR LF), as the message boxes show them. OneLineMessage is the one
// way a message becomes a log line.
#pragma once

#include <stdexcept>
#include <string>

namespace brisolt {

// Separates a message's headline from its detail.
inline constexpr const char* kMessageBreak = "\r\n\r\n";

// What went wrong, for callers that act on it rather than show it.
enum class TErrorKind {
  Failure,  // the work could not be done
  Aborted,  // the user stopped the work
};

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Message, TErrorKind Kind = TErrorKind::Failure)
      : std::runtime_error(Message), FKind(Kind) {}
  Exception(const std::string& Headline, const std::string& Detail)
      : Exception(Detail.empty() ? Headline : Headline + kMessageBreak + Detail) {}

  // The message up to its first break, and what follows it (empty when none).
  std::string Headline() const;
  std::string Detail() const;
  TErrorKind Kind() const { return FKind; }

 private:
  TErrorKind FKind;
};

// Raised when the user asked a running conversion to stop.
class EAbort : public Exception {
 public:
  EAbort() : Exception("ABORT", TErrorKind::Aborted) {}
};

// A message on one line, as the log shows it: every CR LF pair (the break
// between headline and detail gives two) becomes one space.
std::string OneLineMessage(const std::string& Message);

}  // namespace brisolt
