// The zip archive reader on arbitrary bytes: the archive is opened from a
// private temporary file, every member is looked up and read; only the
// reader's own errors may escape.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/ZipArchive.h"
#include "common/Error.h"

namespace {

// A temporary file holding one input, removed when the input is done.
class TTempFile {
 public:
  TTempFile(const uint8_t* Data, size_t Size) {
    char name[] = "/tmp/brisolt-fuzz-zip-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    FName = name;
    size_t done = 0;
    while (done < Size) {
      const ssize_t n = write(fd, Data + done, Size - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  ~TTempFile() { std::remove(FName.c_str()); }
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const TTempFile file(Data, Size);
  try {
    const brisolt::TZipArchive archive(file.Name());
    for (const std::string& member : archive.MemberNames()) {
      (void)archive.FindMember(member);
      try {
        (void)archive.ReadMember(member);
      } catch (const brisolt::Exception&) {
      }
    }
  } catch (const brisolt::Exception&) {
  }
  return 0;
}
