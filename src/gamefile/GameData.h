// TGameData: builds one game file from its six blobs.
//
// Fill the blobs (ROM files, picture payloads, segment bitmaps, one segment
// record per segment), set DrawMode and OnLog, then SaveToStream writes the
// whole file: the 80-byte header, then every present blob in file order, each
// stored as one LZ4 block when that is shorter. The picture blobs' size limits
// are checked on the way; on any failure nothing reaches the destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/LogEvent.h"
#include "common/MemoryStream.h"
#include "gamefile/GameFormat.h"
#include "gamefile/Lz4.h"

namespace brisolt {

class TGameData {
 public:
  TGameData();

  // Builds the complete game file and writes it to Stream at its position.
  // Reports the six size lines through OnLog.
  void SaveToStream(TMemoryStream& Stream);

  // The largest ROM file taken (real ones hold a few KiB).
  static constexpr size_t kMaxRomSize = 1024 * 1024;
  // Raises "ROM file is too large (Size bytes, at most 1048576)." + break +
  // Name when Size is above kMaxRomSize.
  static void CheckRomSize(const std::string& Name, uint64_t Size);

  // Loads the whole named file into the blob, replacing its content. A file
  // of zero bytes leaves the blob absent. Raises Exception naming the file
  // when it cannot be read, and "ROM file is too large (N bytes, at most
  // 1048576)." + break + file name for one above kMaxRomSize.
  void SetRomProgram(const std::string& FileName);
  void SetRomMelody(const std::string& FileName);
  // The same from Size bytes at Data (a file read beforehand); zero bytes
  // leave the blob absent.
  void SetRomProgram(const uint8_t* Data, size_t Size);
  void SetRomMelody(const uint8_t* Data, size_t Size);

  // Replace the blob's content by Size bytes at Data.
  void SetBitmapBackground(const uint8_t* Data, size_t Size);
  void SetBitmapSegments(const uint8_t* Data, size_t Size);
  void SetSegmentBitmaps(const uint8_t* Data, size_t Size);

  // Appends one segment record. Title holds three integers separated by "."
  // (blanks and control characters also separate); their low 8 bits are
  // stored, with the low 16 bits of X and Y and the bitmap offset Data.
  // Raises "''%s'' is not a valid integer value" or "List index out of
  // bounds (%d)"; the table is unchanged then.
  void AddSegmentInfo(const std::string& Title, int X, int Y, uint32_t Data);

  const TLogEvent& OnLog() const { return FOnLog; }
  void SetOnLog(TLogEvent OnLog) { FOnLog = std::move(OnLog); }
  uint8_t DrawMode() const { return FDrawMode; }
  void SetDrawMode(uint8_t DrawMode) { FDrawMode = DrawMode; }
  // Where SaveToStream takes the LZ4 block of blob number Blob (kBlob…) from
  // (the compressor itself when not set); the blocks must be the compressor's.
  using TBlobCompressor = std::function<void(int Blob, const TMemoryStream& Source, TMemoryStream& Dest)>;
  void SetBlobCompressor(TBlobCompressor Compressor) { FBlobCompressor = std::move(Compressor); }
  // The threads SaveToStream compresses the blobs on (1: one after another).
  // The blocks and the file are the same on any number of threads; the
  // compressor must then allow calls from several threads at once.
  void SetCompressionThreads(int Threads) { FCompressionThreads = Threads; }

  // The header as the last SaveToStream built it.
  const TGnwFileHeader& Header() const { return FHeader; }
  // Number of segment records added so far.
  size_t SegmentCount() const { return FSegmentInfo.Size() / kGnwSegmentInfoSize; }

 private:
  void DoLog(const std::string& Text) const { Log(FOnLog, this, Text); }
  TMemoryStream& Blob(int Index);

  TGnwFileHeader FHeader;
  TMemoryStream FRomProgram;
  TMemoryStream FRomMelody;
  TMemoryStream FBitmapBackground;
  TMemoryStream FBitmapSegments;
  TMemoryStream FSegmentBitmaps;
  TMemoryStream FSegmentInfo;
  bool FCompress = true;
  TBlobCompressor FBlobCompressor;
  int FCompressionThreads = 1;
  TLogEvent FOnLog;
  uint8_t FDrawMode = 0;
};

// SaveToStream, then the file read back with the system's own reader
// (TGameFileReader): a file the reader refuses raises "Game file check
// failed." + break + the reader's message, which names the rule, and nothing
// reaches Stream. The writer thus never hands out a file it cannot read.
void SaveCheckedToStream(TGameData& Data, TMemoryStream& Stream);

}  // namespace brisolt
