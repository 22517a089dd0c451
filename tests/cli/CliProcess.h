// TCliProcess: runs brisolt-cli as a child process with standard output and
// standard error on pipes (or either on a pseudo terminal), collects both and
// its exit code, and can signal it while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisolt::test {

struct TCliResult {
  std::string Out;
  std::string Err;
  int ExitCode = -1;  // -1 when the process did not exit normally
  int Signal = 0;     // the signal that ended it, if any
};

// How the child starts: which streams are terminals (a terminal turns each
// "\n" into "\r\n"), how wide they are, and environment variables changed
// (set to a value, or removed with nullopt).
struct TCliSetup {
  bool OutOnTerminal = false;
  bool ErrOnTerminal = false;
  int TerminalColumns = 0;  // 0: the terminal reports no size
  std::vector<std::pair<std::string, std::optional<std::string>>> Environment;
  std::string Program;  // the executable to run; empty: the built brisolt-cli
};

class TCliProcess {
 public:
  // Starts the executable with Args (not including the program name).
  // With ErrOnTerminal, standard error is a pseudo terminal instead of a pipe.
  explicit TCliProcess(const std::vector<std::string>& Args, bool ErrOnTerminal = false);
  // WorkingFolder: where the child runs; empty: this process's current folder.
  TCliProcess(const std::vector<std::string>& Args, const TCliSetup& Setup, const std::string& WorkingFolder = "");
  ~TCliProcess();  // kills and reaps the child when it still runs
  TCliProcess(const TCliProcess&) = delete;
  TCliProcess& operator=(const TCliProcess&) = delete;

  // Reads output until Ready(stdout so far) holds, the child closes its
  // output or Timeout passes. Returns whether Ready held.
  bool ReadUntil(const std::function<bool(const std::string&)>& Ready, std::chrono::milliseconds Timeout);

  void Signal(int Sig);

  // Reads everything until the child ends (killing it after Timeout) and
  // returns what it wrote and how it ended.
  TCliResult Wait(std::chrono::milliseconds Timeout = std::chrono::seconds(120));

  const std::string& Out() const { return FResult.Out; }

 private:
  // Reads what is available, waiting at most TimeoutMs; false once both streams are closed.
  bool Pump(int TimeoutMs);

  pid_t FPid = -1;
  int FOut = -1;
  int FErr = -1;
  bool FReaped = false;
  TCliResult FResult;
};

// Runs brisolt-cli with Args to the end.
TCliResult RunCli(const std::vector<std::string>& Args);
TCliResult RunCli(const std::vector<std::string>& Args, const TCliSetup& Setup, const std::string& WorkingFolder = "");

}  // namespace brisolt::test
