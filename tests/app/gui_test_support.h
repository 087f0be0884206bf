// Helpers shared by the window tests: running the event loop until a
// condition holds.

#ifndef KTVCAT_TESTS_APP_GUI_TEST_SUPPORT_H_
#define KTVCAT_TESTS_APP_GUI_TEST_SUPPORT_H_

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace ktvcat::test_support {

// Processes events until `done()` holds; false when it still does not after
// `limit` (a safety stop for a hung test, not a speed check; it ends the wait
// well before CTest's per-test timeout, so the test fails with its own message).
inline bool RunEventsUntil(const std::function<bool()>& done,
                           std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto stop = std::chrono::steady_clock::now() + limit;
  QTimer wake;  // wakes the wait below when `done` turns true off the event loop
  wake.start(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > stop) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_APP_GUI_TEST_SUPPORT_H_
