// Writing real zip archives for tests with libzip, and damaging them on purpose.
#pragma once

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace brisolt::test {

struct TZipEntry {
  std::string Name;
  std::string Bytes;
  int32_t Method = ZIP_CM_DEFLATE;  // ZIP_CM_STORE or ZIP_CM_DEFLATE
  std::string Password = {};        // not empty: the member is encrypted with it
  bool Folder = false;              // a folder entry; Bytes unused
};

// Writes the archive Path holding Entries, in order. Raises std::runtime_error
// when libzip fails (the test cannot build its fixture).
inline void WriteZip(const std::string& Path, const std::vector<TZipEntry>& Entries) {
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  int code = 0;
  zip_t* zip = zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) throw std::runtime_error("zip_open failed for " + Path);
  auto fail = [&](const std::string& What) {
    const std::string text = What + ": " + zip_strerror(zip);
    zip_discard(zip);
    throw std::runtime_error(text);
  };
  for (const TZipEntry& e : Entries) {
    if (e.Folder) {
      if (zip_dir_add(zip, e.Name.c_str(), ZIP_FL_ENC_UTF_8) < 0) fail("zip_dir_add " + e.Name);
      continue;
    }
    // The source copies nothing: Entries outlive zip_close, which reads the bytes.
    zip_source_t* source = zip_source_buffer(zip, e.Bytes.data(), e.Bytes.size(), 0);
    if (source == nullptr) fail("zip_source_buffer " + e.Name);
    const zip_int64_t index = zip_file_add(zip, e.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      fail("zip_file_add " + e.Name);
    }
    if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), e.Method, 9) != 0) fail("compression");
    if (!e.Password.empty()) {
      const uint16_t method = zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
      if (zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), method, e.Password.c_str()) != 0) {
        fail("encryption");
      }
    }
  }
  if (zip_close(zip) != 0) fail("zip_close " + Path);
}

// Zips the files below Folder (recursively) into Path, member names relative
// to Folder and "/"-separated, in name order.
inline void ZipFolder(const std::string& Folder, const std::string& Path) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<TZipEntry> entries;
  for (const auto& file : files) {
    const std::vector<uint8_t> bytes = ReadFile(file.string());
    entries.push_back(
        {std::filesystem::relative(file, Folder).generic_string(), std::string(bytes.begin(), bytes.end())});
  }
  WriteZip(Path, entries);
}

// Byte offsets of every occurrence of Signature in Bytes.
inline std::vector<size_t> FindAll(const std::vector<uint8_t>& Bytes, const std::string& Signature) {
  std::vector<size_t> found;
  for (size_t i = 0; i + Signature.size() <= Bytes.size(); ++i) {
    if (std::memcmp(Bytes.data() + i, Signature.data(), Signature.size()) == 0) found.push_back(i);
  }
  return found;
}

inline void PutLe(std::vector<uint8_t>& Bytes, size_t Offset, uint64_t Value, int Width) {
  for (int i = 0; i < Width; ++i) Bytes[Offset + i] = static_cast<uint8_t>(Value >> (8 * i));
}

// Rewrites, in both the local and the central header of every member of the
// archive at Path, the compression method (when Method >= 0) and the stated
// uncompressed size (when Size >= 0).
inline void PatchZipHeaders(const std::string& Path, int Method, int64_t Size) {
  std::vector<uint8_t> bytes = ReadFile(Path);
  for (size_t at : FindAll(bytes, std::string("PK\x03\x04", 4))) {
    if (Method >= 0) PutLe(bytes, at + 8, static_cast<uint64_t>(Method), 2);
    if (Size >= 0) PutLe(bytes, at + 22, static_cast<uint64_t>(Size), 4);
  }
  for (size_t at : FindAll(bytes, std::string("PK\x01\x02", 4))) {
    if (Method >= 0) PutLe(bytes, at + 10, static_cast<uint64_t>(Method), 2);
    if (Size >= 0) PutLe(bytes, at + 24, static_cast<uint64_t>(Size), 4);
  }
  WriteFile(Path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace brisolt::test
