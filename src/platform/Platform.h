// What the system needs from the operating system, in one place: a port to
// another system replaces the *Posix.cpp files of this folder by its own
// implementations of these functions and touches nothing else. Scratch
// folders that outlive a killed process are in ScratchFolder.h.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisolt {

// The processor cores this process may run on (its affinity, where the
// system restricts it), at least 1.
int UsableCoreCount();

// Keeps blocks of up to 64 MiB (a stage picture in the imaging library's
// floating-point pixels is about 5 MiB) in the heap for reuse, instead of
// mapping fresh pages for every picture and returning them at once: each new
// picture then costs page faults and zeroing of all its memory, a fifth of a
// conversion's time. Free memory above 128 MiB is still given back. A front
// end calls this once at start.
void TuneAllocatorForPictures();

// The id of this process, as temporary file names carry it.
long ProcessId();

// The user's home folder ($HOME); empty when it is unset or empty.
std::string HomeFolder();

// The user's base folders, by the XDG rules: $XDG_CONFIG_HOME,
// $XDG_CACHE_HOME or $XDG_DATA_HOME when it is an absolute path, else
// ~/.config, ~/.cache or ~/.local/share; empty when neither gives one. No
// trailing separator.
enum class TUserFolder { Config, Cache, Data };
std::string UserBaseFolder(TUserFolder Kind);

// A folder that only the current user can reach, for files that another user
// must neither read nor plant (the image cache when the user has no home).
// Creates Folder (its parent must exist) with access for its owner only, or
// checks an existing one: a real folder, not a link, owned by the current
// user, closed to everyone else. Returns empty when Folder is fit for use,
// else why it is not.
std::string EnsurePrivateFolder(const std::string& Folder);

// A name that tells the current user's folder apart from other users' in a
// shared place, e.g. "brisolt-cache-1000".
std::string UserScopedName(const std::string& Stem);

// The path of an executable Name in the folders of $PATH, else in Extra
// folders (in order); empty when there is none.
std::string FindProgram(const std::string& Name, const std::vector<std::string>& Extra = {});

// What a program run by RunProgram wrote to its standard output.
struct TProgramOutput {
  int ExitCode = -1;       // -1: it did not end normally
  std::string Output;      // at most MaxOutput bytes
  bool Truncated = false;  // it wrote more: it was stopped, and Output is cut short
};

// Runs Program with Arguments (no shell) and waits for it, its standard input
// empty and its standard error discarded; Environment sets variables for it
// only. Nullopt when it cannot be started.
std::optional<TProgramOutput> RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                                         const std::vector<std::pair<std::string, std::string>>& Environment,
                                         size_t MaxOutput);

}  // namespace brisolt
