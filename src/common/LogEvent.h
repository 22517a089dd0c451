// The log callback through which every object that reports progress speaks.
//
// Sender is the object that logs; Text is one line. The empty text is a valid
// entry, used as a separator. An empty TLogEvent means silence.
#pragma once

#include <functional>
#include <string>

namespace brisolt {

using TLogEvent = std::function<void(const void* Sender, const std::string& Text)>;

// Calls the callback when one is set.
inline void Log(const TLogEvent& onLog, const void* sender, const std::string& text) {
  if (onLog) onLog(sender, text);
}

}  // namespace brisolt
