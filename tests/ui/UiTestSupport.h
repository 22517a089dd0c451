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

// Runs the event loop until Done() holds or TimeoutMs has passed.
inline bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 30000) {
  return QTest::qWaitFor(Done, TimeoutMs);
}

}  // namespace brisolt::test
