// The record the file-operation recorder (file_op_recorder.c) writes for each
// call, followed by the first path, the second path and the data written.

#ifndef KTVCAT_TESTS_CRASH_STATES_OP_RECORD_H_
#define KTVCAT_TESTS_CRASH_STATES_OP_RECORD_H_

#include <stdint.h>

enum OpKind {
  kOpOpen = 1,  // fd, a = flags, b = 1 when the path existed before; path1
  kOpClose,     // fd
  kOpWrite,     // fd, a = offset; data
  kOpTruncate,  // fd, a = new size
  kOpSync,      // fd (a file or the folder)
  kOpRename,    // path1 over path2
  kOpUnlink,    // path1, a = unlinkat's flags
};

struct OpRecord {
  uint32_t kind;
  int32_t fd;
  int64_t a;
  int64_t b;
  uint32_t path1_length;
  uint32_t path2_length;
  uint64_t data_length;
};

#endif  // KTVCAT_TESTS_CRASH_STATES_OP_RECORD_H_
