// MAME itself as a source of machine data: the installed program is asked
// for the drivers an import found ("mame -listxml DRIVER..."), for their
// titles, ROM CRCs and screen sizes.
//
// MAME runs with -norc and a scratch home folder of its own, so that the
// user's MAME settings are neither read nor written, and its output is
// bounded. A MAME that is missing, cannot start or gives no usable output is
// simply not used.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "mame/MachineData.h"

namespace brisolt {

// Most bytes of MAME's answer read; the -listxml of a hundred handhelds is
// under 2 MB.
inline constexpr size_t kMameMaxOutput = size_t{64} << 20;

// The MAME program to ask: $BRISOLT_MAME when it is set (empty or "none": no
// MAME is asked), else "mame" on the PATH, else in /usr/games (where Debian
// installs it). Empty when there is none.
std::string FindMameProgram();

// Asks Program about Drivers (lower-case names; only names of letters,
// digits and "_" are asked, as MAME's are). Nullopt when it gives nothing
// usable: Why then says what happened.
std::optional<TMachineData> AskMame(const std::string& Program, const std::set<std::string>& Drivers,
                                    std::string& Why);

}  // namespace brisolt
