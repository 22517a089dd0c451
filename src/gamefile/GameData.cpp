// TGameData: blob setters, segment records and the file writer.
#include "gamefile/GameData.h"

#include <algorithm>
#include <array>
#include <exception>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "common/Error.h"
#include "common/ParallelFor.h"
#include "gamefile/BitmapEncoding.h"
#include "gamefile/GameFileReader.h"
#include "gamefile/Lz4.h"

namespace brisolt {

namespace {

// Holds a picture blob's size limits before and after compression, with the messages whose "%d"
// takes the size that broke each limit.
struct TLimit {
  uint32_t Raw, Stored;
  const char* RawMessage;
  const char* StoredMessage;
};

// Only the three picture blobs have limits, and the background and segment-colour picture share
// the same pair. Every other blob gets nothing, which means no limit.
std::optional<TLimit> LimitOf(int blob) {
  switch (blob) {
    case kBlobBitmapBackground:
      return TLimit{kBitmapRawLimit, kBitmapStoredLimit, "background bitmap size is too large (%d bytes)",
                    "background bitmap compressed size is too large (%d bytes)"};
    case kBlobSegmentBitmaps:
      return TLimit{kSegmentBitmapsRawLimit, kSegmentBitmapsStoredLimit, "segment bitmaps size is too large (%d bytes)",
                    "segment bitmaps compressed size is too large (%d bytes)"};
    case kBlobBitmapSegments:
      return TLimit{kBitmapRawLimit, kBitmapStoredLimit, "segments bitmap size is too large (%d bytes)",
                    "segments bitmap compressed size is too large (%d bytes)"};
    default:
      return std::nullopt;
  }
}

// Replaces the first "%d" of Format by Value.
std::string Format(const std::string& Format, uint64_t Value) {
  // Text without "%d" comes back unchanged.
  std::string text = Format;
  const auto at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(Value));
  return text;
}

void LoadFile(const std::string& FileName, TMemoryStream& Stream) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) {
    throw Exception("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  }
  // Read at most one byte more than the limit, whatever the file claims to
  // be (a device or a growing file has no trustworthy size).
  std::vector<uint8_t> bytes(TGameData::kMaxRomSize + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw Exception("Cannot read file \"" + FileName + "\".");
  // A file shorter than the buffer sets eof and fail but not bad, so the vector is cut to the
  // bytes actually read.
  bytes.resize(static_cast<size_t>(in.gcount()));
  // More than the limit was read. The message names the file system size when it is known,
  // otherwise the count read, which is one above the limit.
  if (bytes.size() > TGameData::kMaxRomSize) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(FileName, ec);
    TGameData::CheckRomSize(FileName, ec ? bytes.size() : size);
  }
  // The blob is replaced only after the read and the size check succeed, so a failure keeps its
  // previous content.
  Stream.Clear();
  Stream.Write(bytes.data(), bytes.size());
}

// Size 0 leaves the stream empty, which SaveToStream treats as an absent blob.
void SetBlob(TMemoryStream& Stream, const uint8_t* Data, size_t Size) {
  Stream.Clear();
  if (Size > 0) Stream.Write(Data, Size);
}

// The parts of a title as a delimited list with "." as delimiter: blanks and
// control characters also end a part, and a delimiter always ends one, so
// "1..2" has an empty middle part.
std::vector<std::string> SplitTitle(const std::string& Title) {
  std::vector<std::string> parts;
  // Bytes 1 to 32 count as blanks; NUL is not one, because the text has already been cut there.
  const auto isBlank = [](char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; };
  size_t i = 0;
  // With no NUL, find returns npos and the whole string is used.
  const size_t n = std::min(Title.size(), Title.find('\0'));  // the text ends at a NUL
  while (i < n && isBlank(Title[i])) ++i;
  while (i < n) {
    // Each part runs from here until a blank, a control character, a "." or the end.
    const size_t start = i;
    while (i<n&& static_cast<unsigned char>(Title[i])> ' ' && Title[i] != '.') ++i;
    parts.push_back(Title.substr(start, i - start));
    while (i < n && isBlank(Title[i])) ++i;
    if (i < n && Title[i] == '.') {
      // A "." that ends the text adds an empty final part: "1.2." splits into "1", "2" and "".
      if (i + 1 == n) parts.emplace_back();
      do ++i;
      while (i < n && isBlank(Title[i]));
    }
  }
  return parts;
}

// A decimal integer with an optional sign that fits 32 bits, or nothing.
std::optional<int32_t> ParseInteger(const std::string& Text) {
  size_t i = 0;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  // Empty text or a lone sign gives nothing.
  if (i == Text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < Text.size(); ++i) {
    if (Text[i] < '0' || Text[i] > '9') return std::nullopt;
    value = value * 10 + (Text[i] - '0');
    // Stopping at 2^31 keeps the int64 far from overflow on long digit strings and still admits
    // "-2147483648"; the range check below refuses "+2147483648".
    if (value > int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

// Every other header field starts at zero; SaveToStream fills in the drawing mode and the
// descriptors.
TGameData::TGameData() {
  FHeader = TGnwFileHeader{};
  FHeader.Magic = kGnwMagic;
  FHeader.Version = kGnwVersion;
}

// Any index other than the five named ones, kBlobBitmapSegments included, yields FBitmapSegments.
TMemoryStream& TGameData::Blob(int Index) {
  switch (Index) {
    case kBlobRomProgram:
      return FRomProgram;
    case kBlobRomMelody:
      return FRomMelody;
    case kBlobBitmapBackground:
      return FBitmapBackground;
    case kBlobSegmentBitmaps:
      return FSegmentBitmaps;
    case kBlobSegmentInfo:
      return FSegmentInfo;
    default:
      return FBitmapSegments;
  }
}

void TGameData::CheckRomSize(const std::string& Name, uint64_t Size) {
  if (Size <= kMaxRomSize) return;
  throw Exception("ROM file is too large (" + std::to_string(Size) + " bytes, at most " + std::to_string(kMaxRomSize) +
                  ")." + kMessageBreak + Name);
}

void TGameData::SetRomProgram(const std::string& FileName) { LoadFile(FileName, FRomProgram); }
void TGameData::SetRomMelody(const std::string& FileName) { LoadFile(FileName, FRomMelody); }

void TGameData::SetRomProgram(const uint8_t* Data, size_t Size) { SetBlob(FRomProgram, Data, Size); }
void TGameData::SetRomMelody(const uint8_t* Data, size_t Size) { SetBlob(FRomMelody, Data, Size); }

void TGameData::SetBitmapBackground(const uint8_t* Data, size_t Size) { SetBlob(FBitmapBackground, Data, Size); }
void TGameData::SetBitmapSegments(const uint8_t* Data, size_t Size) { SetBlob(FBitmapSegments, Data, Size); }
void TGameData::SetSegmentBitmaps(const uint8_t* Data, size_t Size) { SetBlob(FSegmentBitmaps, Data, Size); }

// Only the first three parts are read, and further parts are ignored. The record is encoded and
// appended only after all three parse, so a failure leaves the table as it was.
void TGameData::AddSegmentInfo(const std::string& Title, int X, int Y, uint32_t Data) {
  const std::vector<std::string> parts = SplitTitle(Title);
  TGnwSegmentInfo info;
  for (size_t i = 0; i < 3; ++i) {
    if (i >= parts.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    const auto value = ParseInteger(parts[i]);
    if (!value) throw Exception("''" + parts[i] + "'' is not a valid integer value");
    // Keeps the low 8 bits: "300" is stored as 44 and "-1" as 255.
    info.Title[i] = static_cast<uint8_t>(*value);
  }
  info.X = static_cast<uint16_t>(X);
  info.Y = static_cast<uint16_t>(Y);
  info.Data = Data;
  const auto bytes = EncodeSegmentInfo(info);
  FSegmentInfo.Write(bytes.data(), bytes.size());
}

// The header is written first as a placeholder that reserves its bytes, then written again at
// offset 0 once every descriptor is known.
void TGameData::SaveToStream(TMemoryStream& Stream) {
  FHeader.DrawMode = FDrawMode;
  // Resetting all descriptors keeps absent blobs at zero size and offset, and drops whatever an
  // earlier call stored.
  for (auto& blob : FHeader.Blobs) blob = TGnwFileBlob{};

  TMemoryStream output;
  output.Write(EncodeHeader(FHeader).data(), kGnwHeaderSize);
  // The blobs are compressed side by side (the highest LZ4 level is most of
  // the work of writing); what happens to each, its failures included, is
  // then taken in blob order, as one after another would meet it.
  struct TStoredBlob {
    TMemoryStream Stored;
    uint32_t RawSize = 0, StoredSize = 0;
    std::exception_ptr Failure;
  };
  std::array<TStoredBlob, kBlobCount> blobs;
  // The raw limit does not depend on compression: no blob from the first one
  // over its limit on is compressed.
  int firstOverLimit = kBlobCount;
  std::vector<int> toCompress;
  // The scan stops at the first blob over its raw limit, since the error is raised there and no
  // later blob is written.
  for (int i = 0; i < kBlobCount && firstOverLimit == kBlobCount; ++i) {
    const TMemoryStream& content = Blob(i);
    if (content.Empty()) continue;
    const auto limit = LimitOf(i);
    if (limit && content.Size() > limit->Raw)
      firstOverLimit = i;
    else
      toCompress.push_back(i);
  }
  // Each task writes only its own entry of blobs, so the tasks share no written state; without
  // compression a single thread copies the content.
  ParallelFor(FCompress ? FCompressionThreads : 1, toCompress.size(), [&](size_t k) {
    const int i = toCompress[k];
    const TMemoryStream& content = Blob(i);
    TStoredBlob& blob = blobs[i];
    try {
      if (FCompress) {
        // A set blob compressor is wrapped so that it receives the blob number; otherwise an empty
        // TBlockCompressor is passed.
        CompressBlob(content, blob.Stored, blob.RawSize, blob.StoredSize,
                     FBlobCompressor ? TBlockCompressor([this, i](const TMemoryStream& Source, TMemoryStream& Dest) {
                       FBlobCompressor(i, Source, Dest);
                     })
                                     : TBlockCompressor());
      } else {
        AppendStream(blob.Stored, content);
        blob.RawSize = blob.StoredSize = static_cast<uint32_t>(content.Size());
      }
    } catch (...) {
      // Failures are kept rather than thrown, so the one reported is the first in blob order,
      // whatever the thread count.
      blob.Failure = std::current_exception();
    }
  });
  // Offsets are assigned in blob order as output grows, so each present blob follows the previous
  // one without a gap, as the reader demands.
  for (int i = 0; i < kBlobCount; ++i) {
    const TMemoryStream& content = Blob(i);
    if (content.Empty()) continue;
    const auto limit = LimitOf(i);
    // Here limit is set, because firstOverLimit only ever names a blob that has one.
    if (i == firstOverLimit) throw Exception(Format(limit->RawMessage, content.Size()));
    TStoredBlob& blob = blobs[i];
    if (blob.Failure) std::rethrow_exception(blob.Failure);
    const TMemoryStream& stored = blob.Stored;
    const uint32_t rawSize = blob.RawSize, storedSize = blob.StoredSize;
    if (limit && storedSize > limit->Stored) throw Exception(Format(limit->StoredMessage, storedSize));
    // Every offset, and the file size, must fit the 32-bit descriptor fields.
    if (output.Size() + storedSize > UINT32_MAX) {
      throw Exception(Format("game file size is too large (%d bytes)", output.Size() + storedSize));
    }
    // The descriptor fields in order are the raw size, the stored size and the offset within the
    // file.
    FHeader.Blobs[i] = {rawSize, storedSize, static_cast<uint32_t>(output.Size())};
    output.Write(stored.Data(), stored.Size());
  }
  output.SetPosition(0);
  output.Write(EncodeHeader(FHeader).data(), kGnwHeaderSize);

  const TGnwFileBlob* b = FHeader.Blobs;
  // The logged blob sizes are the stored sizes (Size2), not the raw ones.
  DoLog(Format("Header      %d bytes", kGnwHeaderSize));
  DoLog(Format("Program     %d bytes", b[kBlobRomProgram].Size2));
  DoLog(Format("Melody      %d bytes", b[kBlobRomMelody].Size2));
  DoLog(Format("Background  %d bytes", b[kBlobBitmapBackground].Size2));
  DoLog("Segments    " + std::to_string(b[kBlobSegmentInfo].Size2) + " + " +
        std::to_string(b[kBlobSegmentBitmaps].Size2) + " + " + std::to_string(b[kBlobBitmapSegments].Size2) + " bytes");
  DoLog(Format("Total       %d bytes", output.Size()));

  // Only now does the destination receive anything, so any failure above leaves Stream untouched.
  Stream.Write(output.Data(), output.Size());
}

// The file is built in a local stream and copied to Stream only after the reader has parsed it.
// Only an Exception from the reader is rewrapped; other exceptions pass through unchanged.
void SaveCheckedToStream(TGameData& Data, TMemoryStream& Stream) {
  TMemoryStream file;
  Data.SaveToStream(file);
  try {
    TGameFileReader reader;
    reader.LoadFromMemory(file.Data(), file.Size());
  } catch (const Exception& e) {
    throw Exception("Game file check failed." + std::string(kMessageBreak) + e.what());
  }
  Stream.Write(file.Data(), file.Size());
}

}  // namespace brisolt
