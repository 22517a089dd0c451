// The window program answers --help and --version on standard output and exits
// without opening a window, and refuses what it cannot start with: it runs
// here with no display and no Qt platform set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace brisolt {
namespace {

struct TRun {
  std::string Out;
  std::string Err;
  int ExitCode = -1;
};

std::string ReadAll(const std::string& File) {
  std::string text;
  if (FILE* in = std::fopen(File.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
  }
  return text;
}

TRun RunWindowProgram(const std::string& Arguments) {
  char errFile[] = "/tmp/brisolt-window-err-XXXXXX";
  const int fd = mkstemp(errFile);
  if (fd >= 0) close(fd);
  const std::string command = "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" BRISOLT_WINDOW "' " +
                              Arguments + " 2>'" + errFile + "'";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Out.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  run.Err = ReadAll(errFile);
  std::remove(errFile);
  return run;
}

TEST(WindowProgram, VersionPrintsTheProjectVersionAndExits) {
  for (const char* option : {"--version", "-v"}) {
    const TRun run = RunWindowProgram(option);
    EXPECT_EQ(run.ExitCode, 0) << option;
    EXPECT_EQ(run.Out, std::string("brisolt ") + BRISOLT_VERSION + "\n") << option;
  }
}

TEST(WindowProgram, HelpPrintsUsageAndPlacesAndExits) {
  for (const char* option : {"--help", "-h", "-platform offscreen --help"}) {
    const TRun run = RunWindowProgram(option);
    EXPECT_EQ(run.ExitCode, 0) << option;
    EXPECT_EQ(run.Out.rfind("Usage: brisolt [options]\n", 0), 0u) << run.Out;
    for (const char* mentioned : {"--version", "~/Brisolt/", "brisolt.ini", "brisolt-cli"})
      EXPECT_NE(run.Out.find(mentioned), std::string::npos) << option << " does not mention " << mentioned;
  }
}

// What the window cannot start with is said in one line before any window
// exists: an argument that is neither the program's nor Qt's (exit code 2),
// or no display (exit code 1). Qt's own options pass.
TEST(WindowProgram, UnknownArgumentsAndAMissingDisplayAreOneLineErrors) {
  struct TCase {
    const char* Arguments;
    int ExitCode;
    const char* Said;
  };
  const TCase cases[] = {
      {"--bogus", 2, "brisolt: unknown option --bogus "},
      {"-bogus=1", 2, "brisolt: unknown option -bogus "},
      {"-style fusion stray-word", 2, "brisolt: unknown option stray-word "},
      {"", 1, "brisolt: no display to open the window on"},
      {"-style fusion -reverse --stylesheet=x.qss", 1, "brisolt: no display to open the window on"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TRun run = RunWindowProgram(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind(c.Said, 0), 0u) << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
  }
}

}  // namespace
}  // namespace brisolt
