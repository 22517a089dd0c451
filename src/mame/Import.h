// Import of a MAME folder into a catalogue: one game section per driver that
// has a ROM set and an artwork set with a layout.
//
// The input folder holds "roms" and "artwork" (found without regard to case),
// each with one zip or folder per driver. A driver is considered when it has
// an artwork set, or a ROM set holding an SVG file. Its section names files
// relative to the input folder with "\" between parts
// ("roms\gnw_x\dk-52", which resolves into roms/gnw_x.zip), with the CRC-32
// of each file as found. The layout file is "default.lay", else the first
// ".lay" file by name. Views and geometry: see mame/LayoutGeometry.h.
//
// The layout is read with the machine's pre-defined parameters: the driver
// name, its title, and the size of each screen, which for an SVG screen is
// the size the SVG gives itself. The title ("000") comes from mame/
// DriverTitles.h. A driver whose name is not a valid driver name
// (catalogue/DriverName.h) is skipped.
//
// A picture held inline in the layout that the section uses is written
// beside the catalogue, as "<driver>-<line>.png" (or ".jpg") after the
// layout line of its image, and named relative to the input folder; where
// the catalogue does not lie within the input folder no name can reach it,
// and the driver is skipped with the layout's file and line. Inline SVG
// pictures are never used.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mame/LayoutGeometry.h"

namespace brisolt {

struct TImportRequest {
  std::string InputFolder;
  std::string CatalogueFile;
  std::string DatFile;      // DAT or "-listxml" file giving the titles; empty: none
  bool Replace = false;     // replace existing sections (keeping the keys users tune)
  TViewOverrides Views;
};

enum class TImportOutcome { Imported, Kept, Skipped };

struct TImportResult {
  std::string Driver;
  TImportOutcome Outcome = TImportOutcome::Skipped;
  std::string Reason;                 // why it was skipped
  std::vector<std::string> Notes;     // layout warnings, ignored files, unused pictures
};

// Imports every driver of the input folder, in order of their names, and
// writes the catalogue once at the end. Raises Exception when the input folder
// does not exist, holds neither "roms" nor "artwork" ("The input folder holds
// neither roms/ nor artwork/.", with a hint when it is such a folder itself),
// the DAT file cannot be read, or the catalogue cannot be written; a driver that cannot be
// imported is a result with its reason, and the import goes on.
std::vector<TImportResult> ImportMameFolder(const TImportRequest& Request);

// The line that reports a result: "<driver>: imported", "<driver>: kept" or
// "<driver>: skipped: <reason>".
std::string ImportLine(const TImportResult& Result);

}  // namespace brisolt
