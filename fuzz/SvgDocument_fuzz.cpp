// SVG loading (entity expansion included), the segment list and isolation of
// the first segment, of every segment at once and under the games with fixed
// corrections, each saved back as text and read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.h"
#include "svg/SvgDocument.h"
#include "svg/XmlEntities.h"

namespace {

void IsolateAndSave(const std::string& Text, const char* Driver, const std::string& Title) {
  auto document = brisolt::ParseSvg(Text);
  brisolt::IsolateSegment(*document, Driver, Title);
  const std::string saved = brisolt::SaveSvgToString(*document);
  // What the system saved, it reads back.
  (void)brisolt::ListSegments(*brisolt::ParseSvg(saved));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  brisolt::TXmlProlog prolog;
  (void)brisolt::ScanXmlProlog(text, prolog);
  std::vector<std::string> titles;
  try {
    titles = brisolt::ListSegments(*brisolt::ParseSvg(text));
  } catch (const brisolt::Exception&) {
    return 0;
  }
  IsolateAndSave(text, "gnw_x", titles.empty() ? std::string("0.0.0") : titles.front());
  IsolateAndSave(text, "gnw_dkjr", "");
  IsolateAndSave(text, "gnw_climber", titles.empty() ? std::string() : titles.back());
  return 0;
}
