// The terminal and the user's interrupt on POSIX systems: isatty, the
// TIOCGWINSZ request, and a SIGINT handler.
#include "platform/Platform.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brisolt {

namespace {

int DescriptorOf(TStandardStream Stream) { return Stream == TStandardStream::Output ? STDOUT_FILENO : STDERR_FILENO; }

std::atomic<bool> gInterrupted{false};  // written by the signal handler only

extern "C" void OnInterrupt(int) {
  gInterrupted.store(true);
  ::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the program
}

}  // namespace

bool IsTerminal(TStandardStream Stream) { return ::isatty(DescriptorOf(Stream)) == 1; }

int TerminalColumns(TStandardStream Stream) {
  const int fd = DescriptorOf(Stream);
  winsize size{};
  if (::isatty(fd) == 1 && ::ioctl(fd, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

std::atomic<bool>& CatchInterrupt() {
  ::signal(SIGINT, OnInterrupt);
  return gInterrupted;
}

}  // namespace brisolt
