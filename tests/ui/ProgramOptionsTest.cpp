// The window program answers --help and --version on standard output and exits
// without opening a window: it runs here with no display and no Qt platform set.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace brisolt {
namespace {

struct TRun {
  std::string Out;
  int ExitCode = -1;
};

TRun RunWindowProgram(const std::string& Arguments) {
  const std::string command = "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" BRISOLT_WINDOW "' " +
                              Arguments + " 2>/dev/null";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Out.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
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

TEST(WindowProgram, WithoutInformationOptionsItTriesToOpenTheWindow) {
  // No display: a program that goes on to open its window fails instead of
  // printing help, which shows that only the two options stop it early.
  const TRun run = RunWindowProgram("--bogus-option");
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(run.Out.find("Usage:"), std::string::npos);
}

}  // namespace
}  // namespace brisolt
