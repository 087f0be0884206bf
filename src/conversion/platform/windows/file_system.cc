#include "conversion/platform/file_system.h"

#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <random>

#include "conversion/platform/system_path.h"
#include "conversion/platform/windows/file_status.h"
#include "conversion/platform/windows/windows_text.h"

namespace ktvcat::platform {
namespace {

namespace fs = std::filesystem;

// Nanoseconds since the epoch of a FILETIME-like count of 100 ns since 1601.
int64_t Nanoseconds(int64_t ticks) {
  constexpr int64_t kEpochTicks = 116444736000000000;  // 1601-01-01 to 1970-01-01
  return (ticks - kEpochTicks) * 100;
}

int64_t Ticks(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

// Clears the read-only attribute of `path` when it has it (POSIX renames over
// and removes a file whatever its mode); true when it did.
bool ClearReadOnly(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  return ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

// True when the last part of `path` names one of the devices that Windows
// keeps in every folder (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9),
// with or without an extension ("con.db" too).
bool IsDeviceName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/:");
  std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') name.pop_back();
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL") return true;
  return name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT")) &&
         name[3] >= L'1' && name[3] <= L'9';
}

}  // namespace

std::error_code StatusOfHandle(HANDLE handle, FileStatus* status) {
  FileStatus result;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      result.type = FileType::kCharacterDevice;
      result.mode = 0666;
      *status = result;
      return {};
    case FILE_TYPE_PIPE:
      result.type = FileType::kFifo;
      result.mode = 0600;
      *status = result;
      return {};
    case FILE_TYPE_DISK:
      break;
    default:
      *status = result;
      return {};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return LastWindowsError();
  FILE_BASIC_INFO basic{};
  const bool has_basic =
      ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
  const DWORD attributes = info.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    result.type = FileType::kSymbolicLink;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    result.type = FileType::kFolder;
  } else {
    result.type = FileType::kRegular;
  }
  if (result.type == FileType::kFolder) {
    result.mode = 0755;
  } else {
    result.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
  }
  result.identity.device = info.dwVolumeSerialNumber;
  result.identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  result.identity.size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  result.identity.modified_ns = Nanoseconds(Ticks(info.ftLastWriteTime));
  result.identity.status_changed_ns =
      has_basic ? Nanoseconds(basic.ChangeTime.QuadPart) : result.identity.modified_ns;
  *status = result;
  return {};
}

std::error_code StatusOf(const std::string& path, Links links, FileStatus* status) {
  const std::wstring wide = WideFromUtf8(path);
  if (IsDeviceName(wide)) {
    *status = FileStatus{
        .type = FileType::kCharacterDevice, .mode = 0666, .owner = 0, .group = 0, .identity = {}};
    return {};
  }
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS |
                      (links == Links::kDoNotFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A device (NUL, CON, COM1) may refuse to be opened for its attributes.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, flags, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) return WindowsError(error);
  }
  const std::error_code error = StatusOfHandle(handle, status);
  ::CloseHandle(handle);
  return error;
}

std::error_code ReadLink(const std::string& path, std::string* target) {
  std::error_code error;
  const fs::path text = fs::read_symlink(PathFromUtf8(path), error);
  if (!error) *target = Utf8FromPath(text);
  return error;
}

std::error_code RenameOver(const std::string& from, const std::string& to) {
  const std::wstring wide_from = WideFromUtf8(from);
  const std::wstring wide_to = WideFromUtf8(to);
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), kFlags)) return {};
  const DWORD error = ::GetLastError();
  // A read-only file is replaced, as rename(2) replaces it; its mode was
  // given to the new file before.
  if (error == ERROR_ACCESS_DENIED && ClearReadOnly(wide_to)) {
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), kFlags)) return {};
    const DWORD retry_error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide_to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      ::SetFileAttributesW(wide_to.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    }
    return WindowsError(retry_error);
  }
  // A program that holds the target open without sharing its deletion (a
  // player with the catalogue loaded; SQLite opens files so) makes the
  // replacement fail as "access denied": say that it is in use.
  if (error == ERROR_ACCESS_DENIED) {
    const HANDLE probe = ::CreateFileW(wide_to.c_str(), DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_SHARING_VIOLATION) return WindowsError(ERROR_SHARING_VIOLATION);
    } else {
      ::CloseHandle(probe);
    }
  }
  return WindowsError(error);
}

std::error_code RemoveFile(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (::DeleteFileW(wide.c_str())) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED && ClearReadOnly(wide) && ::DeleteFileW(wide.c_str())) {
    return {};
  }
  return WindowsError(error);
}

std::error_code CheckCanCreateFilesIn(const std::string& folder) {
  // Windows has no access(2) for a folder: its read-only attribute means
  // nothing for the files in it. The folder must exist and be one.
  const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastWindowsError();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return WindowsError(ERROR_DIRECTORY);
  return {};
}

std::error_code ListFolder(const std::string& folder, std::vector<std::string>* names) {
  const std::wstring pattern = WideFromUtf8(folder) + L"\\*";
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return LastWindowsError();
  names->clear();
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names->push_back(Utf8FromWide(name));
  } while (::FindNextFileW(find, &entry));
  const DWORD error = ::GetLastError();
  ::FindClose(find);
  if (error != ERROR_NO_MORE_FILES) return WindowsError(error);
  return {};
}

bool IsSameFile(const std::string& a, const std::string& b, std::error_code& error) {
  return fs::equivalent(PathFromUtf8(a), PathFromUtf8(b), error);
}

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return "C:\\Windows\\Temp";
  std::wstring_view folder(buffer, length);
  // GetTempPathW ends the folder with a backslash; a folder of path.h has none
  // ("C:\\" keeps its own).
  if (folder.size() > 3 && folder.back() == L'\\') folder.remove_suffix(1);
  return Utf8FromWide(folder);
}

std::error_code CreateUniqueFolder(std::string_view prefix, std::string* path) {
  // A new folder in the user's temporary folder is private by the access
  // rights it inherits; Windows has no mode bits to give it.
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    std::string candidate(prefix);
    for (int i = 0; i < 6; ++i) candidate.push_back(kLetters[pick(random)]);
    if (::CreateDirectoryW(WideFromUtf8(candidate).c_str(), nullptr)) {
      *path = candidate;
      return {};
    }
    error = ::GetLastError();
  }
  *path = std::string(prefix) + "XXXXXX";
  return WindowsError(error);
}

std::error_code RemoveFolder(const std::string& path) {
  if (!::RemoveDirectoryW(WideFromUtf8(path).c_str())) return LastWindowsError();
  return {};
}

std::error_code RemoveTree(const std::string& path) {
  std::error_code error;
  fs::remove_all(PathFromUtf8(path), error);
  return error;
}

uint32_t CurrentUser() { return 0; }

uint32_t CurrentUmask() { return 022; }

}  // namespace ktvcat::platform
