// Shared pieces of the window tests: one QApplication for the whole program,
// a window over temporary files, and waiting for the event loop.
#pragma once

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "ui/AppPaths.h"

namespace brisolt::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives until the program ends
  return *app;
}

// How long a test waits for something that must happen: a bound on waiting,
// not a speed to reach, so a machine loaded many times over still passes.
constexpr int kEventuallyMs = 120000;

// Runs the event loop until Done() holds or TimeoutMs has passed.
inline bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = kEventuallyMs) {
  return QTest::qWaitFor(Done, TimeoutMs);
}

}  // namespace brisolt::test
