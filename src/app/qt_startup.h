// What the window program does around the creation of its QApplication: it
// refuses with one line when there is no display to open a window on (instead
// of Qt's abort), and it loads Qt's own Chinese translations so that standard
// buttons and the file dialog speak the window's language.

#ifndef KTVCAT_APP_QT_STARTUP_H_
#define KTVCAT_APP_QT_STARTUP_H_

#include <QCoreApplication>
#include <string>

namespace ktvcat::app {

// Why no window can be opened, judged from the environment before Qt is
// asked: neither QT_QPA_PLATFORM, DISPLAY nor WAYLAND_DISPLAY is set (or each
// is empty). Empty when one of them is set. Arguments may be null.
std::string MissingDisplayReason(const char* qpa_platform, const char* display,
                                 const char* wayland_display);

// Guards the construction of the QApplication. While it lives, Qt's messages
// are held back, and a fatal one (Qt found no usable platform, e.g. DISPLAY
// names a display that does not answer) prints
// "ktvcat-gui: cannot open a window: ..." on stderr and ends the program with
// status 1. Release() (or the destructor) writes the held messages through the
// previous handler and restores it. One guard at a time.
class PlatformStartupGuard {
 public:
  PlatformStartupGuard();
  ~PlatformStartupGuard();
  PlatformStartupGuard(const PlatformStartupGuard&) = delete;
  PlatformStartupGuard& operator=(const PlatformStartupGuard&) = delete;

  void Release();

 private:
  bool released_ = false;
};

// Installs Qt's Simplified Chinese translations of its own texts (the
// qtbase_zh_CN catalogue of Qt's translations folder) into `application`.
// Returns false, changing nothing, when the catalogue is not installed.
bool InstallQtChineseTranslations(QCoreApplication& application);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_QT_STARTUP_H_
