// TMemoryStream: a growable byte buffer with a position.
//
// Writing at the position overwrites what is there and grows the buffer when
// it runs past the end, then moves the position on. The game file, the
// picture encoders and the segment bitmaps are built in such streams.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace brisolt {

class TMemoryStream {
 public:
  TMemoryStream() = default;

  // Writes Count bytes from Buffer at the position.
  void Write(const void* Buffer, size_t Count) {
    if (Count == 0) return;
    if (FPosition + Count > FData.size()) FData.resize(FPosition + Count);
    std::memcpy(FData.data() + FPosition, Buffer, Count);
    FPosition += Count;
  }
  // Reads up to Count bytes at the position into Buffer; returns how many.
  size_t Read(void* Buffer, size_t Count) {
    const size_t n = FPosition < FData.size() ? std::min(Count, FData.size() - FPosition) : 0;
    if (n) std::memcpy(Buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
  }

  size_t Position() const { return FPosition; }
  // Moves the position; a position past the end is allowed (a later write fills the gap with zeros).
  void SetPosition(size_t Position) { FPosition = Position; }
  size_t Size() const { return FData.size(); }
  // Resizes the content (new bytes are zero); the position stays within it.
  void SetSize(size_t Size) {
    FData.resize(Size);
    FPosition = std::min(FPosition, Size);
  }
  bool Empty() const { return FData.empty(); }

  const uint8_t* Data() const { return FData.data(); }
  uint8_t* Data() { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }

  // Empties the stream and sets the position to 0.
  void Clear() {
    FData.clear();
    FPosition = 0;
  }

 private:
  std::vector<uint8_t> FData;
  size_t FPosition = 0;
};

}  // namespace brisolt
