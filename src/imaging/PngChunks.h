// Keeping a PNG's compressed side chunks from inflating without bound.
//
// A PNG may carry compressed text (zTXt, compressed iTXt) and a compressed
// colour profile (iCCP) beside its pixels. The decoder inflates them whole,
// so a small file can ask for gigabytes. None of them shapes the pixels the
// system uses; a chunk that inflates to more than kPngSideChunkLimit bytes,
// or that would take the file's inflated side chunks past
// kPngSideChunksTotalLimit, is dropped before the picture is decoded. Every
// other byte stays as it is, so ordinary pictures decode exactly as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brisolt {

inline constexpr size_t kPngSideChunkLimit = size_t{4} * 1024 * 1024;
inline constexpr size_t kPngSideChunksTotalLimit = size_t{16} * 1024 * 1024;

// The PNG in Data without its oversized side chunks; nullopt when nothing is
// dropped (also for data that is no PNG or whose chunk layout is broken,
// which the decoder then reports). Inflating stops at the limits, so the cost
// is bounded whatever a chunk claims.
std::optional<std::vector<uint8_t>> WithoutOversizedPngChunks(const uint8_t* Data, size_t Size);

}  // namespace brisolt
