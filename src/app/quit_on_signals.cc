/*
 * Passes signals from a pipe to the owner's function in the Qt event loop: when the pipe becomes
 * readable, the notifier calls ReadSignals, which hands over each number taken.
 */
#include "app/quit_on_signals.h"

namespace ktvcat::app {

QuitOnSignals::QuitOnSignals(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  notifier_ = new QSocketNotifier(pipe_.read_descriptor(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadSignals(); });
}

QuitOnSignals::~QuitOnSignals() = default;

void QuitOnSignals::ReadSignals() {
  for (const int signal_number : pipe_.TakeSignals()) on_signal_(signal_number);
}

}  // namespace ktvcat::app
