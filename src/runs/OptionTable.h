// The option table: every option of TOptions that a user sets, one row each,
// with everything the front ends need to offer it — the command-line flag and
// its help, the settings-file key, the window's caption and tooltip, the
// range or choices and the default. The command line, the settings file and
// the window's option panel are made from it in loops, so an option is added
// by adding a row (and the code that uses the value).
//
// Every value is an integer: a switch is 0 or 1, a choice the position of its
// text in Choices, a number itself. A row's Get and Set map that integer onto
// the TOptions member.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/Options.h"

namespace brisolt {

enum class TOptionKind {
  Switch,  // a check box; the flag, when given, sets the opposite of the default
  Choice,  // a list of texts; the flag takes one of them
  Number,  // a whole number in [Min, Max]
};

// Where an option is offered.
enum TOptionUse : unsigned {
  kUsedByConvert = 1u << 0,   // the "convert" command
  kUsedByPreview = 1u << 1,   // the "preview" command
  kUsedByCache = 1u << 2,     // the "cache" command
  kChangesPicture = 1u << 3,  // a change in the window rebuilds the preview
};

// The rows by name, for code that acts on one row: a front end finds a row,
// and what it made of it, by its id rather than by its flag's text.
enum class TOptionId {
  WithUnit,
  RemoveBorders,
  Fullscreen,
  Despeckle,
  RemoveGradient,
  Colors,
  Segments,
  JpegQuality,
  UseCache,
  IgnoreCrc,
  Jobs,
  CacheLimit,
  ResizeFilter,
  Debug,
};

struct TOptionRow {
  TOptionId Id;
  const char* Flag;         // command-line flag without its "--"
  const char* Help;         // the flag's help
  const char* SettingsKey;  // key in the settings file; nullptr: not stored
  const char* Caption;      // the window's caption; nullptr: not in the window
  const char* Tooltip;      // the window's tooltip
  TOptionKind Kind;
  std::vector<std::string> Choices;  // Choice: the texts, in list order
  int64_t Min, Max;
  const char* ZeroText;  // Number: what 0 stands for in the window ("Auto"); nullptr: nothing special
  unsigned Uses;         // TOptionUse bits
  int64_t (*Get)(const TOptions&);
  void (*Set)(TOptions&, int64_t);
  int64_t Default = 0;  // the value of a default-made TOptions: its defaults are the only ones

  bool UsedBy(TOptionUse Use) const { return (Uses & Use) != 0; }
  // Value clipped into [Min, Max].
  int64_t Clipped(int64_t Value) const { return Value < Min ? Min : Value > Max ? Max : Value; }
};

// Every row, in the order the window and the help show them.
const std::vector<TOptionRow>& OptionTable();

// The row of a flag ("jpeg-quality"); nullptr when there is none.
const TOptionRow* FindOption(const std::string& Flag);
// The row of Id; every id has one.
const TOptionRow& OptionRow(TOptionId Id);

// Options with every tabled value clipped into its row's range, and the
// values outside the table (resize filter, colour space) into theirs.
TOptions Sanitized(TOptions Options);

}  // namespace brisolt
