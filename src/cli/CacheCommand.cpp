// cache: where the image cache is and how much it holds; --clear empties it.
#include <iostream>

#include "cli/Commands.h"
#include "conversion/ImageCache.h"
#include "conversion/OutputFiles.h"

namespace brisolt::cli {

namespace {

std::string MiB(uint64_t Bytes) {
  const uint64_t tenths = (Bytes * 10 + (1 << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

std::string Pictures(uint64_t Count) { return std::to_string(Count) + (Count == 1 ? " picture" : " pictures"); }

}  // namespace

TCommand AddCacheCommand(CLI::App& App) {
  auto* cmd = App.add_subcommand("cache", "Show where the image cache is and how big it is, or clear it");
  struct TCacheFlags {
    std::string CacheDir;
    TOptions Options;  // the size bound
    bool Clear = false;
  };
  auto flags = std::make_shared<TCacheFlags>();
  AddCacheDirFlag(*cmd, flags->CacheDir);
  for (const TOptionRow& row : OptionTable())
    if (row.UsedBy(kUsedByCache)) AddOptionFlag(*cmd, row, flags->Options);
  cmd->add_flag("--clear", flags->Clear, "Remove every cached picture");
  return [flags]() {
    const TCacheFolder cache = ResolveCacheFolder(flags->CacheDir);
    if (cache.Folder.empty()) {
      std::cout << "Image cache: off (" << cache.Problem << ")\n";
      return kExitOk;
    }
    std::cout << "Image cache: " << cache.Folder << "\n";
    if (flags->Clear) {
      const TCacheUsage removed = ClearImageCache(cache.Folder);
      std::cout << "Removed " << Pictures(removed.Files) << ", " << MiB(removed.Bytes) << "\n";
      return kExitOk;
    }
    const TCacheUsage usage = MeasureImageCache(cache.Folder);
    std::cout << "Holds " << Pictures(usage.Files) << ", " << MiB(usage.Bytes) << " of at most "
              << MiB(flags->Options.CacheLimit) << "\n";
    return kExitOk;
  };
}

}  // namespace brisolt::cli
