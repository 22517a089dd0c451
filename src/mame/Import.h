// Import of a MAME folder into a catalogue: one game section per driver that
// has a ROM set and an artwork set with a layout.
//
// The sets are found in an input folder that holds "roms" and "artwork"
// (found without regard to case), or in lists of ROM and artwork folders given
// apart, as MAME's rompath and artpath; each folder holds one zip or folder
// per driver. A driver is considered when it has an artwork set, or a ROM set
// holding an SVG file. Its section names files relative to the collection
// folder with "\" between parts ("roms\gnw_x\dk-52", which resolves into
// roms/gnw_x.zip), with the CRC-32 of each file as found.
//
// The collection folder is the input folder, or the deepest folder that holds
// every folder of the lists; where the catalogue already remembers a
// collection that holds them, that one, so that its names stay valid. The
// catalogue remembers it in its collection line (catalogue/CollectionLine.h),
// unless it holds games of its own that do not remember one: their names are
// relative to another folder, which the line would hide. Where the catalogue
// remembers another folder that exists and does not hold the sets, every
// driver that would be written is skipped ("the catalogue's games lie in
// another folder: <folder>"); sections already there are kept as usual. The layout file is "default.lay", else the first
// ".lay" file by name. Views and geometry: see mame/LayoutGeometry.h.
//
// MAME's data (mame/MachineData.h) comes from the DAT file given, else from
// the installed MAME when the request names it (mame/InstalledMame.h), only
// for the drivers found. The title ("000") is the DAT's or MAME's
// description, else the built-in table's (mame/DriverTitles.h), else the
// driver name; a title the DAT cannot give (not valid in its encoding, too
// long) skips the driver with the DAT's file and line. Each ROM and SVG is
// compared with MAME's CRC-32: a file that differs is never certified, its
// key holds MAME's CRC (so that the check of the catalogue reports the file)
// and the result says it, per file. Each result says where its title and CRCs
// came from.
//
// The layout is read with the machine's pre-defined parameters: the driver
// name, its title, and the size of each screen: the driver's screen size in
// MAME's data ("<display>" width and height) where it is at hand, else the
// size the SVG gives itself. A driver whose name is not a valid driver name
// (catalogue/DriverName.h) or not UTF-8 text is skipped. Artwork sets named
// like MAME's own support folders (mame/UserMame.h) without a ROM set are no
// drivers and are passed over.
//
// A layout file above kLayoutMaxFileSize skips its driver. Everything written
// is checked first: each section is read back by the
// catalogue reader (values in range, UTF-8 text) before it is accepted, and
// the whole new catalogue text before it replaces the old file. Pictures are
// bounded as the conversion bounds them: in bytes (kPictureMaxFileSize) and,
// from their header, in pixels (kImagingLimits).
//
// A picture held inline in the layout that the section uses is written
// beside the catalogue, as "<driver>-<line>.png" (or ".jpg") after the
// layout line of its image, and named relative to the collection folder. A
// file of that name that this section did not name under the same key before
// is never replaced: the picture takes the next free name
// ("<driver>-<line>-2.png", ...). Where
// the catalogue does not lie within the collection folder no name can reach it,
// and the driver is skipped with the layout's file and line. Inline SVG
// pictures are never used.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/Reporter.h"
#include "mame/LayoutGeometry.h"

namespace brisolt {

// Largest layout file read: real layouts take kilobytes, a few megabytes
// with pictures held inline.
inline constexpr size_t kLayoutMaxFileSize = size_t{16} << 20;

struct TImportRequest {
  std::string InputFolder;                  // holds roms/ and artwork/; empty when the lists below are given
  std::vector<std::string> RomFolders;      // folders of ROM sets, the first holding a set wins
  std::vector<std::string> ArtworkFolders;  // folders of artwork sets
  std::string CatalogueFile;
  std::string DatFile;   // DAT or "-listxml" file giving titles, CRCs and screen sizes; empty: none
  std::string MameProgram;  // MAME to ask when no DAT is given (mame/InstalledMame.h); empty: none
  bool Replace = false;  // replace existing sections (keeping the keys users tune)
  TViewOverrides Views;
  // The user's record of confirmed collections (catalogue/CollectionRule.h):
  // a catalogue that remembers the imported collection is confirmed in it.
  // Empty: nothing is recorded.
  std::string ConfirmedCollections;
};

enum class TImportOutcome { Imported, Kept, Skipped };

struct TImportResult {
  std::string Driver;
  TImportOutcome Outcome = TImportOutcome::Skipped;
  std::string Reason;              // why it was skipped
  std::vector<std::string> Notes;  // layout warnings, ignored files, unused pictures, files that differ from MAME's
  std::string Sources;             // where the title and the CRCs came from
  int Mismatches = 0;              // files whose CRC differs from MAME's data
};

struct TImportOutput {
  std::vector<TImportResult> Results;
  std::string Collection;   // the folder the catalogue's names are relative to
  bool Remembered = false;  // the catalogue's collection line names it
  bool Written = false;     // the catalogue file was written
  std::string NotWritten;   // why it was not
  std::string MameNote;     // why the installed MAME that was asked gave no data; empty: none
};

// Imports every driver found, in order of their names, and writes the
// catalogue once at the end. Raises Exception when a folder does not exist,
// the input folder holds neither "roms" nor "artwork" ("The input folder
// holds neither roms/ nor artwork/.", with a hint when it is such a folder
// itself), the folders hold no set at all, the DAT file cannot be read, or the catalogue cannot be
// written; a driver that cannot be imported is a result with its reason, and
// the import goes on.
//
// Progress counts sets: "Game" of "GameCount" steps, first the ROM sets
// without artwork (each opened to look for an SVG), then the drivers. The
// reporter's Cancelled is asked before every step; a cancelled import raises
// EAbort and writes nothing.
TImportOutput ImportMame(const TImportRequest& Request, TReporter& Reporter);

// ImportMame without progress, its results only.
std::vector<TImportResult> ImportMameFolder(const TImportRequest& Request);

// The line that reports a result: "<driver>: imported", "<driver>: kept" or
// "<driver>: skipped: <reason>".
std::string ImportLine(const TImportResult& Result);

// The line that ends an import: "Import: 2 imported, 1 kept, 3 skipped;
// catalogue written." (with how many imported games hold files that differ
// from MAME's data), or "...; no catalogue was written: <why>."
std::string ImportSummary(const TImportOutput& Output);

}  // namespace brisolt
