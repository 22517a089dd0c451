// Text shown to the user in log lines and on the terminal.
//
// Catalogue text (display names, file names), SVG titles and the messages
// built from them may hold control characters. Written raw they would move
// the cursor, ring the bell or change the terminal's state, so every log line
// and every line of terminal output passes through EscapeControlCharacters
// on its way out.
#pragma once

#include <string>
#include <string_view>

namespace brisolt {

// Text with every control character written as an escape: the C0 controls
// (0x00-0x1F, tab, CR and LF included) and DEL as "\x" and two lower-case hex
// digits ("\x1b"), the C1 controls U+0080-U+009F (UTF-8 C2 80-C2 9F) as
// "\u" and four hex digits ("\u009b"), and a byte 0x80-0x9F that is not part
// of a UTF-8 sequence (a C1 control to an 8-bit terminal) as "\x9b". Other
// UTF-8 and other bytes stay as they are. The result holds no control
// character, so escaping twice changes nothing more.
std::string EscapeControlCharacters(std::string_view Text);

}  // namespace brisolt
