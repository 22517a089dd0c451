// cache: where the image cache is and how much it holds; --clear empties it
// of what the cache wrote, in a folder marked as the cache's.
#include <filesystem>
#include <iostream>

#include "cli/Commands.h"
#include "common/Error.h"
#include "conversion/CacheFolder.h"
#include "conversion/OutputFiles.h"
#include "platform/Platform.h"

namespace brisolt::cli {

namespace {

// Rounds to the nearest tenth of a MiB: adding 1 << 19 (half of 2^20) before the shift rounds half
// up, so 1572864 bytes gives 15728640 + 524288 = 16252928, which shifts to 15 tenths and prints
// "1.5 MiB"; zero bytes prints "0.0 MiB".
std::string MiB(uint64_t Bytes) {
  const uint64_t tenths = (Bytes * 10 + (1 << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

// True only when the folder exists, can be read and holds nothing; a missing or unreadable folder
// sets ec and counts as not empty.
bool IsEmptyFolder(const std::string& Folder) {
  std::error_code ec;
  return std::filesystem::is_empty(Folder, ec) && !ec;
}

std::string Pictures(uint64_t Count) { return std::to_string(Count) + (Count == 1 ? " picture" : " pictures"); }

}  // namespace

// The flags live in a shared_ptr so that the returned lambda, which runs after CLI11 has parsed,
// sees the values the options wrote.
TCommand AddCacheCommand(CLI::App& App) {
  auto* cmd = App.add_subcommand("cache", "Show where the image cache is and how big it is, or clear it");
  struct TCacheFlags {
    std::string CacheDir;
    TOptions Options;  // the size bound
    bool Clear = false;
  };
  auto flags = std::make_shared<TCacheFlags>();
  AddCacheDirFlag(*cmd, flags->CacheDir);
  // Only option rows marked for the cache command get flags, so Options carries the size bound and
  // otherwise its defaults.
  for (const TOptionRow& row : OptionTable())
    if (row.UsedBy(kUsedByCache)) AddOptionFlag(*cmd, row, flags->Options);
  cmd->add_flag("--clear", flags->Clear, "Remove every file the cache wrote (only in a folder marked as the cache's)");
  return [flags]() {
    const TCacheFolder cache = ResolveCacheFolder(flags->CacheDir);
    // An empty Folder means the cache is off, and Problem says why; this is not an error, so the
    // exit code stays 0.
    if (cache.Folder.empty()) {
      std::cout << "Image cache: off (" << cache.Problem << ")\n";
      return kExitOk;
    }
    std::cout << "Image cache: " << cache.Folder << "\n";
    const bool exists = PathKindOf(cache.Folder) != TPathKind::Missing;
    // The default folder, whose name is Brisolt's, is marked as conversions
    // would mark it, so that an earlier version's cache can be cleared.
    if (flags->Clear && exists && cache.Named && !IsMarkedCacheFolder(cache.Folder)) {
      // Passing true marks the folder; if marking fails nothing is cleared, because the Exception
      // is thrown before ClearImageCache.
      if (const std::string problem = PrepareCacheFolder(cache.Folder, true); !problem.empty())
        throw Exception("Cannot clear the image cache." + std::string(kMessageBreak) + cache.Folder, problem);
    }
    if (flags->Clear) {
      const TCacheUsage removed = ClearImageCache(cache.Folder);
      std::cout << "Removed " << Pictures(removed.Files) << ", " << MiB(removed.Bytes) << "\n";
      return kExitOk;
    }
    // An unmarked folder that holds files is neither measured nor touched; Named tells the default
    // folder, which later runs will mark, apart from a folder the user chose.
    if (exists && !IsMarkedCacheFolder(cache.Folder) && !IsEmptyFolder(cache.Folder)) {
      if (cache.Named)
        std::cout << "Not marked as Brisolt's image cache yet (made by an earlier version): the next conversion, "
                     "preview or --clear marks it\n";
      else
        std::cout << "Not marked as Brisolt's image cache (no " << kCacheTagName
                  << " written by Brisolt): conversions and --clear leave it alone\n";
      return kExitOk;
    }
    // The bound printed is CacheLimit from the options, so without a flag it is the row's default.
    const TCacheUsage usage = MeasureImageCache(cache.Folder);
    std::cout << "Holds " << Pictures(usage.Files) << ", " << MiB(usage.Bytes) << " of at most "
              << MiB(flags->Options.CacheLimit) << "\n";
    return kExitOk;
  };
}

}  // namespace brisolt::cli
