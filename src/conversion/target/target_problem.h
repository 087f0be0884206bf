// The target rule in one question, asked before any work: can a run replace
// the file at this path? RunConversion asks it first; the window asks it
// before it starts a run, so that the user hears the problem without waiting.

#ifndef KTVCAT_CONVERSION_TARGET_TARGET_PROBLEM_H_
#define KTVCAT_CONVERSION_TARGET_TARGET_PROBLEM_H_

#include <string>

#include "conversion/base/error.h"

namespace ktvcat {

// Why a run could not replace the file at `target_path`, as the message the
// run fails with, or empty when it could: the path names a file (after
// following a link), its folder exists and lets us create and rename files,
// and whatever is there already is a regular file (a device, FIFO, socket,
// or a dangling or looping link is named as such). RunConversion checks this
// before any work; the window checks it before it starts a run.
// E.g. "cannot write the catalogue /srv/ktv: it is a folder, not a file".
// `*kind`, when given, sorts the problem (kTargetFolderNotWritable,
// kTargetNotReplaceable, kOther when the path names no file or all is well).
std::string TargetProblem(const std::string& target_path, ErrorKind* kind = nullptr);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_TARGET_TARGET_PROBLEM_H_
