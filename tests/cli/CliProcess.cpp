/*
 * Starts brisolt-cli with posix_spawn, with standard input on /dev/null and standard output and
 * error each on a pipe or a pseudo terminal, then gathers both streams until the child ends.
 * TStream makes one stream's two ends, and the constructor hands the child's ends over and closes
 * them in the parent. Pump reads whatever the parent's ends hold; ReadUntil and Wait loop over it,
 * and Wait also reaps the child. FReaped marks a collected child, so Signal and the destructor
 * leave it alone afterwards. A global test environment points XDG_CONFIG_HOME at a temporary
 * folder before any test runs, and children inherit it unless a setup changes it.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace brisolt::test {

namespace {

// errno is read while the message is built, so this must follow the failing call directly.
void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string(What) + " failed, errno " + std::to_string(errno));
}

// One stream of the child: a pipe, or a pseudo terminal of Columns columns.
// Reading is the parent's end; the child's end is a descriptor or a terminal's name.
struct TStream {
  int Reading = -1;
  int Writing = -1;
  std::string TerminalName;

  // A pipe is made with O_CLOEXEC, so the child keeps only the copies that the file actions put on
  // 0, 1 and 2. For a terminal, the parent keeps the master and the child opens the slave by its
  // name.
  TStream(bool Terminal, int Columns) {
    if (!Terminal) {
      int ends[2];
      Check(pipe2(ends, O_CLOEXEC) == 0, "pipe2");
      Reading = ends[0];
      Writing = ends[1];
      return;
    }
    Reading = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(Reading >= 0, "posix_openpt");
    Check(grantpt(Reading) == 0 && unlockpt(Reading) == 0, "grantpt");
    TerminalName = ptsname(Reading);
    // Columns 0 leaves the size unset, so the program sees a terminal without a width; otherwise
    // Columns 70, for example, gives a 70×24 terminal.
    if (Columns > 0) {
      winsize size{};
      size.ws_row = 24;
      size.ws_col = static_cast<unsigned short>(Columns);
      Check(ioctl(Reading, TIOCSWINSZ, &size) == 0, "TIOCSWINSZ");
    }
  }

  // The slave is opened with O_NOCTTY, so it does not become the child's controlling terminal.
  void GiveTo(posix_spawn_file_actions_t& Actions, int Fd) const {
    if (TerminalName.empty())
      posix_spawn_file_actions_adddup2(&Actions, Writing, Fd);
    else
      posix_spawn_file_actions_addopen(&Actions, Fd, TerminalName.c_str(), O_RDWR | O_NOCTTY, 0);
  }
};

// This process's environment with Changes applied, as "NAME=value" texts.
std::vector<std::string> ChangedEnvironment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& Changes) {
  // A variable named in Changes is dropped from the inherited list and added again only if it has
  // a value. For example, HOME=/a and COLUMNS=80 with Changes {COLUMNS: nullopt, NO_COLOR: "1"}
  // give HOME=/a and NO_COLOR=1.
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& change : Changes) changed = changed || change.first == name;
    if (!changed) entries.push_back(entry);
  }
  for (const auto& [name, value] : Changes)
    if (value) entries.push_back(name + "=" + *value);
  return entries;
}

// What the program keeps for the user (the collections the user confirmed)
// goes to a folder of this test run, never to the real user's configuration.
class TPrivateUserConfig : public ::testing::Environment {
 public:
  // This runs before the first test, and setenv here reaches every child because
  // ChangedEnvironment copies environ at each spawn.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisolt-cli-config-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a configuration folder");
    FFolder = pattern;
    setenv("XDG_CONFIG_HOME", FFolder.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
  }

 private:
  std::string FFolder;
};

// Registering during static initialisation adds the environment before the tests run; gtest takes
// ownership of the object.
[[maybe_unused]] ::testing::Environment* const kPrivateUserConfig =
    ::testing::AddGlobalTestEnvironment(new TPrivateUserConfig);

}  // namespace

TCliProcess::TCliProcess(const std::vector<std::string>& Args, bool ErrOnTerminal)
    : TCliProcess(Args, TCliSetup{false, ErrOnTerminal, 0, {}, {}}) {}

TCliProcess::TCliProcess(const std::vector<std::string>& Args, const TCliSetup& Setup,
                         const std::string& WorkingFolder) {
  const TStream out(Setup.OutOnTerminal, Setup.TerminalColumns), err(Setup.ErrOnTerminal, Setup.TerminalColumns);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads from /dev/null, so a program that reads input sees end of file at once
  // instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  out.GiveTo(actions, 1);
  err.GiveTo(actions, 2);
  if (!WorkingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, WorkingFolder.c_str());
  // The child starts with default signal handling, whatever the test runner set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const std::string program = Setup.Program.empty() ? std::string(BRISOLT_CLI) : Setup.Program;
  std::vector<std::string> all{program};
  all.insert(all.end(), Args.begin(), Args.end());
  // argv and envp point into the strings of all and environment, which are complete before any
  // pointer is taken and outlive the posix_spawn call.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChangedEnvironment(Setup.Environment);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int rc = posix_spawn(&FPid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  // The parent must drop its copies of the pipes' writing ends, or reading would never see end of
  // stream after the child exits.
  if (out.Writing >= 0) close(out.Writing);
  if (err.Writing >= 0) close(err.Writing);
  FOut = out.Reading;
  FErr = err.Reading;
  // FReaped is set so that the destructor neither kills nor waits for a process that never
  // started.
  if (rc != 0) {
    close(FOut);
    close(FErr);
    FOut = FErr = -1;
    FReaped = true;
    throw std::runtime_error("posix_spawn failed: " + std::to_string(rc));
  }
}

// Killing and reaping here keeps a test that stops early, for example on a failed ASSERT, from
// leaving a running child or a zombie.
TCliProcess::~TCliProcess() {
  if (!FReaped) {
    kill(FPid, SIGKILL);
    int status = 0;
    waitpid(FPid, &status, 0);
  }
  if (FOut >= 0) close(FOut);
  if (FErr >= 0) close(FErr);
}

bool TCliProcess::Pump(int TimeoutMs) {
  pollfd fds[2];
  int n = 0;
  std::string* targets[2];
  int* owners[2];
  if (FOut >= 0) {
    fds[n] = {FOut, POLLIN, 0};
    targets[n] = &FResult.Out;
    owners[n++] = &FOut;
  }
  if (FErr >= 0) {
    fds[n] = {FErr, POLLIN, 0};
    targets[n] = &FResult.Err;
    owners[n++] = &FErr;
  }
  // With both streams closed there is nothing left to wait for, so the callers' loops end.
  if (n == 0) return false;
  // An interrupted poll counts as progress so the callers retry; any other failure ends their
  // loops.
  if (poll(fds, n, TimeoutMs) < 0) return errno == EINTR;
  for (int i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      targets[i]->append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {  // end of stream (a terminal reports EIO)
      close(fds[i].fd);
      *owners[i] = -1;
    }
  }
  return FOut >= 0 || FErr >= 0;
}

bool TCliProcess::ReadUntil(const std::function<bool(const std::string&)>& Ready, std::chrono::milliseconds Timeout) {
  const auto end = std::chrono::steady_clock::now() + Timeout;
  // Ready sees standard output only. Each wait lasts at most 100 ms so the deadline is checked
  // often, and Ready is asked one last time once both streams close.
  while (!Ready(FResult.Out)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!Pump(static_cast<int>(std::min<long long>(left.count(), 100)))) return Ready(FResult.Out);
  }
  return true;
}

void TCliProcess::Signal(int Sig) {
  if (!FReaped) kill(FPid, Sig);
}

TCliResult TCliProcess::Wait(std::chrono::milliseconds Timeout) {
  const auto end = std::chrono::steady_clock::now() + Timeout;
  bool killed = false;
  for (;;) {
    // A terminal stays open as long as this side holds it: stop reading it once the child is gone.
    int status = 0;
    // WNOHANG lets the loop keep draining the streams while the child runs, so a child writing
    // more than a pipe holds is not stuck.
    if (!FReaped && waitpid(FPid, &status, WNOHANG) == FPid) {
      FReaped = true;
      if (WIFEXITED(status)) FResult.ExitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) FResult.Signal = WTERMSIG(status);
    }
    if (FReaped) {
      // After the reap, reading goes on while poll finds data on either stream and stops at the
      // first empty probe; poll skips a descriptor of -1.
      while (Pump(0)) {
        pollfd probe[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
        if (poll(probe, 2, 0) <= 0) break;  // nothing more is buffered
      }
      break;
    }
    // Past the deadline the child is killed once, and the loop then waits for its reap. The result
    // shows the signal unless the child had already exited.
    if (!killed && std::chrono::steady_clock::now() > end) {
      kill(FPid, SIGKILL);
      killed = true;
    }
    Pump(50);
  }
  return FResult;
}

TCliResult RunCli(const std::vector<std::string>& Args) {
  TCliProcess process(Args);
  return process.Wait();
}

TCliResult RunCli(const std::vector<std::string>& Args, const TCliSetup& Setup, const std::string& WorkingFolder) {
  TCliProcess process(Args, Setup, WorkingFolder);
  return process.Wait();
}

}  // namespace brisolt::test
