// An LD_PRELOAD library that records the file operations a process makes on
// the files of one folder, for the crash-state test (crash_states_test.cc).
//
// KTVCAT_FS_FOLDER names the folder (an absolute path) and KTVCAT_FS_LOG the
// file the records go to. Each successful call that changes a file or the
// folder (open, write, pwrite, ftruncate, fsync, fdatasync, rename, unlink,
// close) on a path in the folder, or on the folder itself, is appended as
// one record (op_record.h), in the order the calls returned; calls of all
// threads are serialised so that the order is one the file system saw.
// Reads and everything outside the folder pass through unrecorded.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "op_record.h"

// Interposes on libc's file calls and turns those that touch one folder into a log that can be
// replayed. The constructor looks up the next definition of each call and opens the log. Calls
// that take a path are made absolute and compared with the folder, while calls that take a
// descriptor consult a table filled at open and cleared at close. The variants of a call funnel
// into one wrapper, which holds the lock across both the real call and its record, so the order in
// the log is the order of the effects.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int log_fd = -1;
static char folder[PATH_MAX];
static size_t folder_length;
// Indexed by descriptor number. The kernel reuses numbers, so an entry left set after close would
// log a later, unrelated file's writes as changes in the folder.
static char watched[4096];  // 1 when the descriptor is open on a watched path

// The next definitions in the library search order, filled in by Start. The wrappers call through
// these because calling the plain name would enter the wrapper again.
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_close)(int);
static int (*real_ftruncate)(int, off_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned);
static int (*real_unlinkat)(int, const char*, int);

// Runs when the library is loaded. The real functions are looked up before the environment is
// checked, so a process without the two variables still works: log_fd stays -1, InFolder then
// refuses every path and the calls pass straight through.
__attribute__((constructor)) static void Start(void) {
  real_write = dlsym(RTLD_NEXT, "write");
  real_pwrite = dlsym(RTLD_NEXT, "pwrite64");
  real_openat = dlsym(RTLD_NEXT, "openat64");
  real_close = dlsym(RTLD_NEXT, "close");
  real_ftruncate = dlsym(RTLD_NEXT, "ftruncate64");
  real_fsync = dlsym(RTLD_NEXT, "fsync");
  real_fdatasync = dlsym(RTLD_NEXT, "fdatasync");
  real_renameat2 = dlsym(RTLD_NEXT, "renameat2");
  real_unlinkat = dlsym(RTLD_NEXT, "unlinkat");
  const char* log_path = getenv("KTVCAT_FS_LOG");
  const char* folder_path = getenv("KTVCAT_FS_FOLDER");
  if (log_path == NULL || folder_path == NULL || strlen(folder_path) >= sizeof folder) return;
  strcpy(folder, folder_path);
  folder_length = strlen(folder);
  // Opened through real_openat so that the log's own descriptor is never marked as watched.
  // O_APPEND puts the pieces of each record one after the other and adds to a log that already
  // exists.
  log_fd = real_openat(AT_FDCWD, log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The absolute form of `path` relative to `dirfd`, in `out`.
static void Absolute(int dirfd, const char* path, char* out) {
  // The join is purely textual: links, "." and ".." stay as they were given. A result that does
  // not fit becomes the empty string, which does not match a folder's path.
  if (path[0] == '/') {
    if (snprintf(out, PATH_MAX, "%s", path) >= PATH_MAX) out[0] = 0;
    return;
  }
  char base[PATH_MAX] = "";
  if (dirfd == AT_FDCWD) {
    if (getcwd(base, sizeof base) == NULL) base[0] = 0;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    // readlink writes no terminating zero, hence the byte kept spare in `base` and the zero stored
    // after it. A failure (-1) leaves `base` empty.
    const ssize_t n = readlink(link, base, sizeof base - 1);
    base[n > 0 ? n : 0] = 0;
  }
  if (snprintf(out, PATH_MAX, "%s/%s", base, path) >= PATH_MAX) out[0] = 0;  // not ours
}

// True for the folder itself and the paths directly in it.
static int InFolder(const char* path) {
  if (log_fd < 0 || strncmp(path, folder, folder_length) != 0) return 0;
  // The character after the prefix decides. With the folder /t/target, "/t/target" and
  // "/t/target/song.db" match, "/t/target2" does not (a '2' follows the prefix), nor does
  // "/t/target/sub/x" (a second slash).
  return path[folder_length] == 0 ||
         (path[folder_length] == '/' && strchr(path + folder_length + 1, '/') == NULL);
}

// Call with the lock held: a record goes out in up to four writes, and another thread's record in
// between would break the framing. The paths carry no terminating zero, so a reader needs the
// lengths in the header to split them. The header is 40 bytes, so opening a path of 20 bytes adds
// 60 bytes to the log, and a close adds 40.
static void Record(uint32_t kind, int32_t fd, int64_t a, int64_t b, const char* path1,
                   const char* path2, const void* data, uint64_t data_length) {
  struct OpRecord record = {kind,
                            fd,
                            a,
                            b,
                            path1 ? (uint32_t)strlen(path1) : 0,
                            path2 ? (uint32_t)strlen(path2) : 0,
                            data_length};
  real_write(log_fd, &record, sizeof record);
  if (path1) real_write(log_fd, path1, record.path1_length);
  if (path2) real_write(log_fd, path2, record.path2_length);
  if (data_length > 0) real_write(log_fd, data, data_length);
}

// The range check comes before the lookup, so -1 and numbers from 4096 up count as unwatched
// instead of indexing outside the table.
static int Watched(int fd) { return fd >= 0 && fd < (int)sizeof watched && watched[fd]; }

int openat64(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  char absolute[PATH_MAX];
  Absolute(dirfd, path, absolute);
  if (!InFolder(absolute)) return real_openat(dirfd, path, flags, mode);
  pthread_mutex_lock(&lock);
  struct stat info;
  // Must come before the open, since O_CREAT would make the path exist in either case.
  const int existed = stat(absolute, &info) == 0;
  const int fd = real_openat(dirfd, path, flags, mode);
  if (fd >= 0 && fd < (int)sizeof watched) {
    watched[fd] = 1;
    Record(kOpOpen, fd, flags, existed, absolute, NULL, NULL, 0);
  }
  pthread_mutex_unlock(&lock);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return openat64(dirfd, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return openat64(AT_FDCWD, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return openat64(AT_FDCWD, path, flags, mode);
}

int close(int fd) {
  if (!Watched(fd)) return real_close(fd);
  // The lock covers the close, the cleared mark and the record together. Otherwise another thread
  // could open a file in the folder, be given the same number and log its open first; this close
  // would then wipe that file's mark and, in the replay, its descriptor.
  pthread_mutex_lock(&lock);
  const int result = real_close(fd);
  watched[fd] = 0;
  Record(kOpClose, fd, 0, 0, NULL, NULL, NULL, 0);
  pthread_mutex_unlock(&lock);
  return result;
}

ssize_t pwrite64(int fd, const void* data, size_t length, off_t offset) {
  if (!Watched(fd)) return real_pwrite(fd, data, length, offset);
  pthread_mutex_lock(&lock);
  const ssize_t written = real_pwrite(fd, data, length, offset);
  // Logs the count actually written, not the one asked for: if 4096 bytes were requested and 1000
  // reached the file, the record holds the first 1000. A failed or empty write leaves no record.
  if (written > 0) Record(kOpWrite, fd, offset, 0, NULL, NULL, data, (uint64_t)written);
  pthread_mutex_unlock(&lock);
  return written;
}

ssize_t pwrite(int fd, const void* data, size_t length, off_t offset) {
  return pwrite64(fd, data, length, offset);
}

ssize_t write(int fd, const void* data, size_t length) {
  if (!Watched(fd)) return real_write(fd, data, length);
  pthread_mutex_lock(&lock);
  // write takes its position from the descriptor and moves it, so the offset is read beforehand,
  // under the same lock. Two writes of 100 bytes from the start are logged at 0 and 100, which
  // lets the replay treat write and pwrite alike.
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  const ssize_t written = real_write(fd, data, length);
  if (written > 0) Record(kOpWrite, fd, offset, 0, NULL, NULL, data, (uint64_t)written);
  pthread_mutex_unlock(&lock);
  return written;
}

int ftruncate64(int fd, off_t length) {
  if (!Watched(fd)) return real_ftruncate(fd, length);
  pthread_mutex_lock(&lock);
  const int result = real_ftruncate(fd, length);
  if (result == 0) Record(kOpTruncate, fd, length, 0, NULL, NULL, NULL, 0);
  pthread_mutex_unlock(&lock);
  return result;
}

int ftruncate(int fd, off_t length) { return ftruncate64(fd, length); }

// Shared by fsync and fdatasync, which the log does not tell apart: the replay takes either as
// making all of a file's pending changes durable, or the folder's pending names when `fd` is the
// folder.
static int Sync(int fd, int (*real)(int)) {
  if (!Watched(fd)) return real(fd);
  pthread_mutex_lock(&lock);
  const int result = real(fd);
  // Only a sync that succeeded is logged. A record for a failed one would make the replay count
  // changes as durable that may still be lost, and so skip crash states that can happen.
  if (result == 0) Record(kOpSync, fd, 0, 0, NULL, NULL, NULL, 0);
  pthread_mutex_unlock(&lock);
  return result;
}

int fsync(int fd) { return Sync(fd, real_fsync); }
int fdatasync(int fd) { return Sync(fd, real_fdatasync); }

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  char from_path[PATH_MAX], to_path[PATH_MAX];
  Absolute(from_dir, from, from_path);
  Absolute(to_dir, to, to_path);
  // One end in the folder is enough to log the rename, since a move in or out changes the folder's
  // names too.
  if (!InFolder(from_path) && !InFolder(to_path)) {
    return real_renameat2(from_dir, from, to_dir, to, flags);
  }
  pthread_mutex_lock(&lock);
  const int result = real_renameat2(from_dir, from, to_dir, to, flags);
  if (result == 0) Record(kOpRename, -1, 0, 0, from_path, to_path, NULL, 0);
  pthread_mutex_unlock(&lock);
  return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return renameat2(from_dir, from, to_dir, to, 0);
}

int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

int unlinkat(int dirfd, const char* path, int flags) {
  char absolute[PATH_MAX];
  Absolute(dirfd, path, absolute);
  if (!InFolder(absolute)) return real_unlinkat(dirfd, path, flags);
  pthread_mutex_lock(&lock);
  const int result = real_unlinkat(dirfd, path, flags);
  // The flags go into `a`, so a removed folder (AT_REMOVEDIR) can be told from a removed file.
  if (result == 0) Record(kOpUnlink, -1, flags, 0, absolute, NULL, NULL, 0);
  pthread_mutex_unlock(&lock);
  return result;
}

int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }
int remove(const char* path) {
  const int result = unlinkat(AT_FDCWD, path, 0);
  // C's remove also takes empty folders, and Linux answers an unlink of a folder with EISDIR, so
  // that case is tried again as a folder removal. The wrapper logs nothing on failure, so errno is
  // still the real call's here and the first attempt adds no record.
  if (result != 0 && errno == EISDIR) return unlinkat(AT_FDCWD, path, AT_REMOVEDIR);
  return result;
}
