/*
 * Splits an Exception's message at its first kMessageBreak into headline and detail, and flattens
 * any message to one log line.
 */
#include "common/Error.h"

namespace brisolt {

std::string Exception::Headline() const {
  const std::string message = what();
  return message.substr(0, message.find(kMessageBreak));
}

std::string Exception::Detail() const {
  const std::string message = what();
  const size_t at = message.find(kMessageBreak);
  // Skips the break's whole length, four characters, so the detail starts right after it.
  return at == std::string::npos ? std::string() : message.substr(at + std::char_traits<char>::length(kMessageBreak));
}

std::string OneLineMessage(const std::string& Message) {
  std::string out;
  out.reserve(Message.size());
  for (size_t i = 0; i < Message.size(); ++i) {
    // Only a CR directly followed by LF collapses, so a lone CR or LF stays and the break
    // "\r\n\r\n" gives two spaces.
    if (Message[i] == '\r' && i + 1 < Message.size() && Message[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += Message[i];
    }
  }
  return out;
}

}  // namespace brisolt
