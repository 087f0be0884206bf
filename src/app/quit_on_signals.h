// The window's program ends on SIGTERM, SIGHUP and SIGINT as the command line
// does: the run under way is cancelled and waited for, so that its temporary
// file and lock are removed and the old catalogue stays, and only then does
// the program exit.
//
// A signal handler may do next to nothing, so the handler only writes the
// signal's number into a pipe (platform/stop_signals.h); a QSocketNotifier
// reads it on the UI thread and calls the owner's function there.

#ifndef KTVCAT_APP_QUIT_ON_SIGNALS_H_
#define KTVCAT_APP_QUIT_ON_SIGNALS_H_

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <functional>

#include "conversion/platform/stop_signals.h"

namespace ktvcat::app {

class QuitOnSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; `on_signal` runs on the UI thread with the
  // signal's number, once for each signal that arrives. One object at a time.
  explicit QuitOnSignals(std::function<void(int signal_number)> on_signal,
                         QObject* parent = nullptr);
  // Restores the handlers that were there before.
  ~QuitOnSignals() override;
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  // The signals handled.
  static constexpr std::array<int, 3> kSignals = platform::kStopSignals;

 private:
  void ReadSignals();

  std::function<void(int)> on_signal_;
  platform::SignalPipe pipe_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_QUIT_ON_SIGNALS_H_
