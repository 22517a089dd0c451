/*
 * Builds the option table once, on first use, as hand-written rows whose Get and Set lambdas map
 * each TOptions member to an integer. Each row's default is then read from a default-made
 * TOptions. Lookup is a linear scan by id or by flag. Sanitized round-trips every member through
 * its row's range, then clamps the two ordinals.
 */
#include "runs/OptionTable.h"

#include <algorithm>

#include "common/Error.h"
#include "imaging/EnumNames.h"

namespace brisolt {

namespace {

// The two masks below are combined from the TOptionUse bits of the header.
constexpr unsigned kConvertAndPreview = kUsedByConvert | kUsedByPreview;
constexpr unsigned kPicture = kConvertAndPreview | kChangesPicture;

// Resize filters and colour spaces of the imaging library, by ordinal.
constexpr int kLastFilter = 31;
// The colour space has no row, so Sanitized clamps it to 0..kLastColorSpace directly.
constexpr int kLastColorSpace = 37;

// A switch row's Get and Set for a bool member.
#define BRISOLT_SWITCH(Member) \
  [](const TOptions& o) -> int64_t { return o.Member ? 1 : 0; }, [](TOptions& o, int64_t v) { o.Member = v != 0; }
// Casts the member to int64_t for Get, and casts the value back to Type in Set without any range
// check; clipping happens in Sanitized.
#define BRISOLT_NUMBER(Member, Type)                                           \
  [](const TOptions& o) -> int64_t { return static_cast<int64_t>(o.Member); }, \
      [](TOptions& o, int64_t v) { o.Member = static_cast<Type>(v); }

// "scale" (plain scaling), then the imaging library's resize filters by ordinal.
std::vector<std::string> ResizeFilterChoices() {
  // Gives kLastFilter + 2 entries, so a position p greater than 0 means filter ordinal p - 1. The
  // ResizeFilter row's Max of kLastFilter + 1 is therefore the last filter.
  std::vector<std::string> choices = {"scale"};
  for (int i = 0; i <= kLastFilter; ++i) choices.push_back(FilterTypeToStr(static_cast<TFilterType>(i)));
  return choices;
}

// Every row leaves Default at 0 here; the loop at the end fills it in.
std::vector<TOptionRow> MakeTable() {
  // The tables below are laid out by hand.
  // clang-format off
  std::vector<TOptionRow> rows;
  rows.push_back({TOptionId::WithUnit, "with-unit",
                  "Show the picture of the handheld unit (With Unit)", "WithUnit", "With Unit",
                  "Show the screen inside the picture of the handheld unit, where the game has one",
                  TOptionKind::Switch, {}, 0, 1, nullptr, kPicture, BRISOLT_SWITCH(WithUnit)});
  rows.push_back({TOptionId::RemoveBorders, "remove-borders", "Remove Borders", "NoBorders", "Remove Borders",
                  "Cut the border around the LCD screen off the picture", TOptionKind::Switch, {}, 0, 1, nullptr,
                  kPicture, BRISOLT_SWITCH(NoBorders)});
  rows.push_back({TOptionId::Fullscreen, "fullscreen",
                  "Stretch the screen to 320x240 (Fullscreen)", "Stretch", "Fullscreen",
                  "Stretch the screen to the full 320 x 240 instead of keeping its proportions", TOptionKind::Switch,
                  {}, 0, 1, nullptr, kPicture, BRISOLT_SWITCH(Stretch)});
  rows.push_back({TOptionId::Despeckle, "despeckle", "Despeckle the screen pictures", "Despeckle", "Despeckle",
                  "Smooth out small specks of noise in the screen pictures", TOptionKind::Switch, {}, 0, 1, nullptr,
                  kPicture, BRISOLT_SWITCH(Despeckle)});
  // Stored under the name of its first release.
  rows.push_back({TOptionId::RemoveGradient, "remove-gradient",
                  "Remove Gradient of the background", "RemapColors", "Remove Gradient",
                  "Even out the light gradient of the screen's background, with the game's gradient values",
                  TOptionKind::Switch, {}, 0, 1,
                  nullptr, kPicture, BRISOLT_SWITCH(RemoveGradient)});
  // Only position 1 selects 256 colours; any other value falls back to 32K.
  rows.push_back({TOptionId::Colors, "colors", "Colors of the screen pictures", "ColorsLayer1", "Colors",
                  "Colours of the screen pictures: 32K (16-bit pixels) or a 256-colour palette", TOptionKind::Choice,
                  {"32K", "256"}, 0, 1, nullptr, kPicture,
                  [](const TOptions& o) -> int64_t { return o.PictureColours == TPictureColours::Colours256 ? 1 : 0; },
                  [](TOptions& o, int64_t v) {
                    o.PictureColours = v == 1 ? TPictureColours::Colours256 : TPictureColours::Colours32K;
                  }});
  // The list runs from 4 bits down to 1; its position is 4 - bits.
  rows.push_back({TOptionId::Segments, "segments", "Alpha depth of the segments", "ColorsLayer2", "Segments",
                  "Shades per segment pixel: 4-bit (16 levels) down to 1-bit (on or off)", TOptionKind::Choice,
                  {"4-bit", "3-bit", "2-bit", "1-bit"}, 0, 3, nullptr, kPicture,
                  [](const TOptions& o) -> int64_t { return 4 - o.SegmentBits; },
                  [](TOptions& o, int64_t v) { o.SegmentBits = 4 - static_cast<int>(v); }});
  // Marked only as used by the convert command, and not as changing the picture, so a change in
  // the window does not rebuild the preview.
  rows.push_back({TOptionId::JpegQuality, "jpeg-quality",
                  "JPEG quality of the thumbnail", "JpegQuality", "JPEG Quality",
                  "JPEG quality of the 256 x 192 thumbnail, 1 (smallest) to 100 (best)", TOptionKind::Number, {}, 1,
                  100, nullptr, kUsedByConvert, BRISOLT_NUMBER(JpegQuality, int)});
  // The row's value is the UseCache member. A switch flag sets the opposite of the default, which
  // is why the flag is "no-cache".
  rows.push_back({TOptionId::UseCache, "no-cache",
                  "Neither read nor write the image cache", "UseCache", "Use Image Cache",
                  "Keep intermediate pictures in the image cache (in the user's cache folder, not the output folder) "
                  "and reuse them",
                  TOptionKind::Switch, {}, 0, 1, nullptr, kPicture, BRISOLT_SWITCH(UseCache)});
  rows.push_back({TOptionId::IgnoreCrc, "ignore-crc",
                  "A file whose CRC-32 differs from the catalogue's gives a warning line instead of failing the game",
                  "IgnoreCrc", "Ignore CRC Mismatches",
                  "Convert even when a file's CRC-32 differs from the catalogue's (another artwork version); "
                  "the log shows a warning for each such file",
                  TOptionKind::Switch, {}, 0, 1, nullptr, kPicture, BRISOLT_SWITCH(IgnoreCrc)});
  // 0 stands for one thread per core, and the window shows it as "Auto".
  rows.push_back({TOptionId::Jobs, "jobs",
                  "Threads of a conversion and games converted at the same time (0: one per core)", "Jobs",
                  "Threads", "Threads of a conversion and games converted at the same time; Auto: one per core",
                  TOptionKind::Number, {}, 0, 256, "Auto", kUsedByConvert, BRISOLT_NUMBER(Jobs, int)});
  // The value is in MiB, while the member holds bytes. For example, Get turns 5,000,000 bytes into
  // 4, and Set turns 4 back into 4,194,304 bytes, so a round trip rounds down to whole MiB.
  rows.push_back({TOptionId::CacheLimit, "cache-limit",
                  "Size bound of the image cache in MiB; the least recently used pictures go first",
                  nullptr, nullptr, nullptr, TOptionKind::Number, {}, 0, int64_t{1} << 30, nullptr,
                  kConvertAndPreview | kUsedByCache,
                  [](const TOptions& o) -> int64_t { return static_cast<int64_t>(o.CacheLimit >> 20); },
                  [](TOptions& o, int64_t v) { o.CacheLimit = static_cast<uint64_t>(v) << 20; }});
  // The window's hidden filter list: not stored, not shown.
  rows.push_back({TOptionId::ResizeFilter, "resize-filter",
                  "Resize with this filter of the imaging library instead of scaling", nullptr,
                  nullptr, nullptr, TOptionKind::Choice, ResizeFilterChoices(), 0, kLastFilter + 1, nullptr,
                  kConvertAndPreview,
                  [](const TOptions& o) -> int64_t { return o.UseResizeFilter ? 1 + o.Filter : 0; },
                  [](TOptions& o, int64_t v) {
                    // Value 0 means plain scaling and resets Filter to 0; value 3 selects filter
                    // ordinal 2.
                    o.UseResizeFilter = v > 0;
                    o.Filter = v > 0 ? static_cast<int>(v - 1) : 0;
                  }});
  rows.push_back({TOptionId::Debug, "debug",
                  "Log every imaging step, one line each with its time", "LogDebug", nullptr, nullptr,
                  TOptionKind::Switch, {}, 0, 1, nullptr, kConvertAndPreview, BRISOLT_SWITCH(LogDebug)});
  // clang-format on
  // The defaults are those of TOptions itself.
  const TOptions defaults;
  // Runs after every row exists, so each default comes from the same default-made TOptions.
  for (TOptionRow& row : rows) row.Default = row.Get(defaults);
  return rows;
}

#undef BRISOLT_SWITCH
#undef BRISOLT_NUMBER

}  // namespace

const std::vector<TOptionRow>& OptionTable() {
  // A function-local static, built exactly once even when first called from several threads.
  static const std::vector<TOptionRow> table = MakeTable();
  return table;
}

// Throws Exception when no row carries Id.
const TOptionRow& OptionRow(TOptionId Id) {
  for (const TOptionRow& row : OptionTable())
    if (row.Id == Id) return row;
  throw Exception("Option " + std::to_string(static_cast<int>(Id)) + " has no row.");
}

// Compares against the flag text without its "--".
const TOptionRow* FindOption(const std::string& Flag) {
  for (const TOptionRow& row : OptionTable())
    if (Flag == row.Flag) return &row;
  return nullptr;
}

TOptions Sanitized(TOptions Options) {
  // For example, a JpegQuality of 0 becomes 1 and a Jobs of 300 becomes 256. Because CacheLimit
  // goes through its row's MiB conversion, it is also rounded down to whole MiB.
  for (const TOptionRow& row : OptionTable()) row.Set(Options, row.Clipped(row.Get(Options)));
  Options.Filter = std::clamp(Options.Filter, 0, kLastFilter);
  Options.ColorSpace = std::clamp(Options.ColorSpace, 0, kLastColorSpace);
  return Options;
}

}  // namespace brisolt
