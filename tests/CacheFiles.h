// Cache files as tests reach them: the key a file's name says (its 32 hex
// digits before the extension), and cache files read or written under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagecache/ImageCache.h"

namespace brisolt::test {

// The 16 bytes of the key that the name of FileName holds; empty when it
// holds none.
inline std::string NamedKey(const std::string& FileName) {
  const size_t dot = FileName.rfind('.');
  if (dot == std::string::npos || dot < 33 || FileName[dot - 33] != '.') return "";
  std::string digest;
  for (size_t i = dot - 32; i < dot; i += 2) digest += static_cast<char>(std::stoi(FileName.substr(i, 2), nullptr, 16));
  return digest;
}

inline bool ReadNamedCacheFile(const std::string& FileName, std::vector<uint8_t>& Stored) {
  return ReadCacheFile(FileName, NamedKey(FileName), Stored);
}

inline std::string WriteNamedCacheFile(const std::string& FileName, std::vector<uint8_t> Stored) {
  return WriteCacheFile(FileName, NamedKey(FileName), std::move(Stored));
}

}  // namespace brisolt::test
