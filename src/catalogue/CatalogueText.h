// Checks that the bytes of a catalogue are UTF-8 text before they are parsed,
// so that nothing in the file is skipped without a word: the INI parser would
// stop at a NUL byte and find no section in UTF-16 text.
#pragma once

#include <string>
#include <string_view>

namespace brisolt {

// The headline of the error for a catalogue that is not UTF-8 text.
inline constexpr const char* kCatalogueNotUtf8 = "Catalogue is not UTF-8 text.";

// Raises kCatalogueNotUtf8 with the line (counted from 1) of the first NUL
// byte or byte that is not part of valid UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF included), or for UTF-16 text, with or without a
// byte-order mark (line 1). Source names the file in the message; it may be
// empty. A UTF-8 byte-order mark is accepted. Lines end at LF, CR LF or CR.
void CheckCatalogueText(std::string_view Text, const std::string& Source);

}  // namespace brisolt
