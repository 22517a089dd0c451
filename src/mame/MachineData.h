// What MAME knows about its machines, read from a DAT file or from MAME's
// own "-listxml" output: each machine's title, the CRC-32 of its ROM files
// and the size of its screens.
//
// The XML form is read as a stream, so that MAME's full "-listxml" output
// (some 270 MB) is no burden: every <machine name="..."> or <game name="...">
// element (root <mame>, <datafile> or any other) with its first
// <description> child, its <rom name="..." crc="..."> children and its
// <display width="..." height="..."> children. The "listinfo" text form gives
// records "game (" or "machine (" with "name <driver>" and "description
// "<text>"" lines, up to a line ")"; it holds titles only.
//
// Text is made UTF-8: an XML file is decoded from the encoding its
// declaration names (UTF-8, US-ASCII, ISO-8859-1 / Latin-1 or
// Windows-1252; UTF-8 when it names none); a listinfo file must be UTF-8. A
// title whose bytes are not valid in that encoding, or that is longer than
// kDatMaxTitle bytes, is not used: the machine keeps the reason with the file
// and line instead. Control characters in a title become spaces.
//
// Bounds: the file may hold at most kDatMaxFileSize bytes, and one tag or
// one description at most kDatMaxElement bytes; beyond either the file is
// refused with the line, so that an unclosed element costs no more than its
// bound.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace brisolt {

inline constexpr uint64_t kDatMaxFileSize = uint64_t{1} << 30;  // MAME's full -listxml is about 270 MB
inline constexpr size_t kDatMaxElement = size_t{1} << 20;       // one tag, or one description with its text
inline constexpr size_t kDatMaxTitle = 1024;                    // MAME's longest description is under 200

struct TMachineRom {
  std::string Name;  // as the DAT names it
  std::string Crc;   // eight lower-case hexadecimal digits
};

struct TMachineInfo {
  std::string Title;         // valid UTF-8; empty: none usable
  std::string TitleProblem;  // why the DAT's title cannot be used ("<file>:<line>: ..."); empty: none
  std::vector<TMachineRom> Roms;
  struct TDisplay {
    int Width = 0, Height = 0;
  };
  std::vector<TDisplay> Displays;  // screen 0 first
};

struct TMachineData {
  // Who vouches for the data: "MAME 0.251" for MAME's own output (or a DAT
  // whose header names MAME and its version), the header's name and version
  // for another DAT, else empty.
  std::string Source;
  std::map<std::string, TMachineInfo> Machines;  // by lower-case machine name
  size_t Described = 0;  // machines of the file with a description, kept or not
};

// What to keep of each machine, and of which machines.
struct TMachineFilter {
  const std::set<std::string>* Only = nullptr;  // lower-case names; null: every machine
  bool TitlesOnly = false;                      // ROMs and displays left out
};

// Reads the DAT file File. Raises Exception("Cannot read the DAT file." +
// kMessageBreak + File) when it cannot be read, and Exception naming the
// file, the line, the bound and what to do for a file beyond the bounds or in
// an encoding that cannot be read.
TMachineData ReadMachineData(const std::string& File, const TMachineFilter& Filter = {});

// The same for text from a stream; Name names it in messages.
TMachineData ReadMachineData(std::istream& In, const std::string& Name, const TMachineFilter& Filter = {});

// How the data names itself in a message: its Source, else "the DAT".
std::string MachineDataSource(const TMachineData& Data);

}  // namespace brisolt
