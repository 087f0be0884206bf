/*
 * Holds back Qt's log messages while the platform plugin starts, then replays them.
 * PlatformStartupGuard's constructor empties the shared list and swaps in HoldDuringStartup, which
 * appends each message; Release() puts the former handler back and sends the list through it. A
 * fatal message does not reach the list, because the process ends inside the handler. The handler
 * and list are file-level state since Qt takes a plain function pointer, so two guards alive
 * together would overwrite each other's.
 */
#include "app/qt_startup.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ktvcat::app {
namespace {

constexpr char kNoWindow[] = "ktvcat-gui: cannot open a window: ";
constexpr char kWhatToDo[] =
    "; start it in a desktop session, or convert on the command line with "
    "\"ktvcat convert SOURCE.mdb TARGET.db\"";

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// Only the text is copied; `category` stays a bare pointer, so what it points to must still exist
// when Release() replays the message.
struct HeldMessage {
  QtMsgType type;
  const char* category;
  QString text;
};

QtMessageHandler previous_handler = nullptr;
std::vector<HeldMessage> held_messages;

void HoldDuringStartup(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt gives up on every platform plugin and would abort. Its own texts
    // (which plugin, "reinstalling may fix this") are of no use here.
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::string reason = "Qt found no usable display";
    // QT_QPA_PLATFORM is named in preference to DISPLAY when both are set, and with neither the
    // reason stays general.
    if (IsSet(platform)) {
      reason += std::string(" for QT_QPA_PLATFORM=") + platform;
    } else if (IsSet(display)) {
      reason += std::string(" (DISPLAY=") + display + " does not answer)";
    }
    std::fprintf(stderr, "%s%s%s\n", kNoWindow, reason.c_str(), kWhatToDo);
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers and need not flush stdio, hence the explicit
    // flush before it.
    std::_Exit(1);
  }
  held_messages.push_back({type, context.category, text});
}

}  // namespace

std::string MissingDisplayReason(const char* qpa_platform, const char* display,
                                 const char* wayland_display) {
  if (IsSet(qpa_platform) || IsSet(display) || IsSet(wayland_display)) return std::string();
  return std::string(kNoWindow) + "no display (DISPLAY and WAYLAND_DISPLAY are not set)" +
         kWhatToDo;
}

PlatformStartupGuard::PlatformStartupGuard() {
  held_messages.clear();
  previous_handler = qInstallMessageHandler(HoldDuringStartup);
}

PlatformStartupGuard::~PlatformStartupGuard() { Release(); }

void PlatformStartupGuard::Release() {
  // An explicit Release() makes the later one from the destructor do nothing.
  if (released_) return;
  released_ = true;
  qInstallMessageHandler(previous_handler);
  std::vector<HeldMessage> messages;
  // The list is emptied before the replay, so the loop walks a local copy that no handler can
  // change.
  messages.swap(held_messages);
  for (const HeldMessage& message : messages) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category);
    qt_message_output(message.type, context, message.text);
  }
}

bool InstallQtChineseTranslations(QCoreApplication& application) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  translator->setParent(&application);  // the application owns it from here
  return QCoreApplication::installTranslator(translator.release());
}

}  // namespace ktvcat::app
