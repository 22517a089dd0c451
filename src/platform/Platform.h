// The one door to the operating system: every system header and call of
// Brisolt is behind this folder, so that a port to another system replaces
// its *Posix.cpp files by its own implementations and touches nothing else.
//
// What it offers: the process (cores, allocator tuning, its id, environment
// variables), the user's folders and private folders, running a program,
// open files as owning handles (opening inputs without following a link or
// waiting, creating new files, reading, writing, syncing, status, locks,
// keeping a replaced file's mode and owner), lock files, the terminal
// (whether a stream is one, its width) and the user's interrupt (Ctrl-C).
// Scratch folders that outlive a killed process are in ScratchFolder.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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
// conversion's time. Free memory above 128 MiB is still given back. Every
// thread allocates from that one heap: a thread's own heap holds at most
// 64 MiB and is unmapped whenever it falls empty, so games converted on
// several threads would fault in every picture anew. A front end calls this
// once at start.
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

// Sets the environment variable Name for this process and the programs it
// starts, or removes it when Value is nullopt. Not to be called while other
// threads read the environment.
void SetEnvironmentVariable(const std::string& Name, const std::optional<std::string>& Value);

// Creates a new folder named Prefix followed by six random characters, open
// to its owner only. Returns its path; empty when it cannot be created.
std::string CreateUniqueFolder(const std::string& Prefix);

// What tells a file apart from every other file on the machine while it
// exists (its device and inode, "<device>:<inode>"), also after it was
// renamed or moved within its file system; links are followed. Empty when
// the file cannot be examined.
std::string FileIdentity(const std::string& Path);

// What a path names, its last step not followed.
enum class TPathKind { Missing, File, Folder, Link, Fifo, Device, Socket, Unknown };
TPathKind PathKindOf(const std::string& Path);
// "a file", "a folder", "a symbolic link", "a FIFO (named pipe)", … for messages.
std::string PathKindName(TPathKind Kind);

// An open file of the system, closed when the handle goes: the one owner of
// every descriptor outside this folder.
class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(int Descriptor) : FDescriptor(Descriptor) {}
  ~TFileHandle() { Close(); }
  TFileHandle(TFileHandle&& Other) noexcept;
  TFileHandle& operator=(TFileHandle&& Other) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  bool IsOpen() const { return FDescriptor >= 0; }
  int Descriptor() const { return FDescriptor; }
  // Gives up ownership: the caller (or a library handed the descriptor) closes it.
  int Release();
  // Closes the file now (a lock held through it goes with it).
  void Close();

  // Opens Path as a regular file for reading. Opening never follows a link
  // at the path's last step and never waits (a FIFO or device put in a
  // file's place is refused at once, never read); a device is not even
  // opened. What was opened is checked on the descriptor, so a swap after
  // the check does not count. Returns what lies there: TPathKind::File when
  // it was opened, Missing when nothing is there (or it cannot be reached),
  // and else the kind that was refused. A file that exists but cannot be
  // opened (permissions) gives Unknown.
  TPathKind OpenRegular(const std::string& Path);
  // The size found by OpenRegular.
  uint64_t Size() const { return FSize; }
  // Reads exactly Bytes at Offset; false on an error or a short read.
  bool ReadAt(uint64_t Offset, void* Out, size_t Bytes) const;
  // Sets the file's modification time to now; false when it could not.
  bool MarkModifiedNow() const;

 private:
  int FDescriptor = -1;
  uint64_t FSize = 0;
};

// Opens File for reading as an input is opened: a symbolic link at its last
// part is not followed (the open fails with ELOOP), a FIFO or device does not
// block the open, and the descriptor is not inherited by programs started
// later. On failure the handle is closed and Error holds the system's error
// number.
TFileHandle OpenInputForReading(const std::string& File, int& Error);

// Creates the file Path, which must not exist yet (else EEXIST), open for
// writing and not inherited by programs started later. It gets Permissions
// (e.g. 0666) less the user's file-creation mask. On failure the handle is
// closed and Error holds the system's error number.
TFileHandle CreateNewFile(const std::string& Path, uint32_t Permissions, int& Error);

// What the system tells of a file.
struct TFileStatus {
  TPathKind Kind = TPathKind::Missing;
  uint64_t Size = 0;
  uint32_t Permissions = 0;  // the permission bits with set-id and sticky bits (07777)
  uint32_t Owner = 0;        // the owning user's id
  uint32_t Group = 0;        // the owning group's id
};
// False with Error set when the system cannot tell.
bool StatusOfOpenFile(const TFileHandle& File, TFileStatus& Status, int& Error);
// The status of what Path names, a link at its last step followed when
// FollowLink is set. False with Error set when the system cannot tell
// (ENOENT or ENOTDIR: nothing is there).
bool StatusOfPath(const std::string& Path, bool FollowLink, TFileStatus& Status, int& Error);

// Where the open file really lies: an absolute path without links, "." or
// ".." parts. Opened is the name it was opened by, used only where the system
// cannot name a descriptor's file itself: its real path counts when it still
// names the very same file. Empty when the location cannot be told (the file
// was removed or replaced since it was opened).
std::string LocationOfOpenFile(const TFileHandle& File, const std::string& Opened);

// Whether Path (its last step not followed) names the very file that File is
// open on.
bool PathNamesOpenFile(const std::string& Path, const TFileHandle& File);

// Reads up to Size bytes at the file's current position, retrying reads that
// a signal interrupts; returns the number read (0 at the end), or -1 with
// Error set.
int64_t ReadOpenFile(const TFileHandle& File, void* Buffer, size_t Size, int& Error);

// Writes all Size bytes at Data at the file's current position, retrying
// writes that a signal interrupts; false with Error set when the system
// refuses (EIO when it writes nothing and gives no reason).
bool WriteOpenFile(const TFileHandle& File, const void* Data, size_t Size, int& Error);

// Flushes the file's content to the disk; false with Error set.
bool SyncOpenFile(const TFileHandle& File, int& Error);

// Flushes a folder's entries (renames, new names) to the disk; failures are
// ignored, as some file systems refuse to sync a folder.
void SyncFolder(const std::string& Folder);

// Gives File the permissions of Like, and its owner and group where the
// system allows (else the group alone, else they stay this user's). False
// with Error set when the permissions cannot be set.
bool TakeModeAndOwner(const TFileHandle& File, const TFileStatus& Like, int& Error);

// Takes an exclusive lock on the open file, shared with other processes and
// released when the file is closed. With Wait, waits until it is free;
// without, fails at once when someone else holds it. False also where the
// file system offers no locks.
bool LockOpenFile(const TFileHandle& File, bool Wait);

// An exclusive lock held through a lock file (see common/FileLock.h for the
// protocol). Taking it opens the lock file, creating it when missing, without
// following a link and without waiting at the open, then waits for the lock,
// and checks that the name still names the locked file (a releasing holder
// removes the file first).
enum class TLockTaken {
  Held,         // the lock is held
  NoLocks,      // the file system offers no locks (the file was removed again)
  NotCreated,   // nothing was at the name and the file could not be created
  NotLockFile,  // something else is at the name: Found says what
};
struct TLockFileResult {
  TLockTaken Outcome = TLockTaken::NotCreated;
  TFileHandle File;                   // the locked file when Held
  TPathKind Found = TPathKind::File;  // with NotLockFile
  std::string Reason;                 // the system's reason, where there is one
};
TLockFileResult TakeLockFile(const std::string& Path);
// Removes the lock file, then releases the lock by closing File.
void ReleaseLockFile(const std::string& Path, TFileHandle File);

// The standard streams a front end writes to.
enum class TStandardStream { Output, Error };

// Whether Stream goes to a terminal.
bool IsTerminal(TStandardStream Stream);

// The width in columns of the terminal Stream goes to; 0 when it goes to
// none or the terminal does not tell.
int TerminalColumns(TStandardStream Stream);

// From this call on, the user's interrupt (Ctrl-C) no longer ends the
// process at once: the first one sets the returned flag (for the work to
// stop) and restores the system's default, so that a second one ends it.
std::atomic<bool>& CatchInterrupt();

}  // namespace brisolt
