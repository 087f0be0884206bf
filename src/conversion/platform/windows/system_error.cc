/*
 * Gives Windows error numbers a std::error_category, so that an error keeps its own number and
 * still answers to the portable std::errc conditions. SystemError() attaches the one category
 * object to a number; printing the code then goes through message(), and comparing it with a
 * std::errc value through default_error_condition(). IsDiskFull() rests on that comparison, so its
 * answer for a Windows code depends on the mapping below.
 */
#include "conversion/platform/system_error.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "conversion/platform/windows/windows_text.h"

namespace ktvcat::platform {
namespace {

class WindowsErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int number) const override {
    // Windows' own words for this one ("being used by another process") vary
    // between versions and wine; it is what a player holding the catalogue
    // gives, so it is said in plain words of ours.
    if (static_cast<DWORD>(number) == ERROR_SHARING_VIOLATION) {
      return "it is open in another program, which does not let it be replaced or removed";
    }
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence
    // the cast of a pointer to the pointer and the LocalFree below. IGNORE_INSERTS leaves markers
    // such as %1 as they stand, since no arguments are passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(number), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) message = Utf8FromWide(std::wstring_view(text, length));
    if (text != nullptr) ::LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", which fits inside a longer sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
      message.pop_back();
    }
    if (message.empty()) message = "Windows error " + std::to_string(number);
    return message;
  }

  std::error_condition default_error_condition(int number) const noexcept override {
    switch (static_cast<DWORD>(number)) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_DRIVE:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
        return std::errc::no_such_file_or_directory;
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        return std::errc::file_exists;
      case ERROR_ACCESS_DENIED:
      case ERROR_WRITE_PROTECT:
        return std::errc::permission_denied;
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return std::errc::device_or_resource_busy;
      case ERROR_FILENAME_EXCED_RANGE:
        return std::errc::filename_too_long;
      case ERROR_TOO_MANY_OPEN_FILES:
        return std::errc::too_many_files_open;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return std::errc::no_space_on_device;
      case ERROR_DIRECTORY:
        return std::errc::not_a_directory;
      case ERROR_DIR_NOT_EMPTY:
        return std::errc::directory_not_empty;
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
        return std::errc::not_enough_memory;
      case ERROR_NOT_SAME_DEVICE:
        return std::errc::cross_device_link;
      case ERROR_CANT_RESOLVE_FILENAME:
        return std::errc::too_many_symbolic_link_levels;
      case ERROR_INVALID_NAME:
      case ERROR_INVALID_PARAMETER:
        return std::errc::invalid_argument;
      default:
        // Any other number stays a condition of this category, equal to no std::errc value.
        return {number, *this};
    }
  }
};

}  // namespace

const std::error_category& WindowsCategory() {
  // Categories compare by address, so every code must refer to this single object.
  static const WindowsErrorCategory category;
  return category;
}

bool IsDiskFull(const std::error_code& error) {
  return error == std::errc::no_space_on_device ||
         (error.category() == std::generic_category() && error.value() == ENOSPC);
}

// `number` must be a GetLastError value, not an errno: EEXIST (17) would be read as
// ERROR_NOT_SAME_DEVICE.
std::error_code SystemError(int number) { return WindowsError(static_cast<DWORD>(number)); }

}  // namespace ktvcat::platform
