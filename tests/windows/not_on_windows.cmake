# The test programs that are not built for Windows, each with its reason.
# ktvcat_add_test (tests/CMakeLists.txt) registers each as a disabled CTest
# test named not_on_windows.<program>, which CTest's summary lists, and
# `make test-windows` prints this list with the reasons. What these programs
# check of the command line as a whole is checked under wine by
# tests/windows/end_to_end (the Linux build's output, byte for byte).
function(ktvcat_not_on_windows reason)
  foreach(program IN LISTS ARGN)
    set(KTVCAT_NOT_ON_WINDOWS_${program} "${reason}" PARENT_SCOPE)
  endforeach()
endfunction()

ktvcat_not_on_windows(
  "runs programs as child processes with fork, exec and pseudo-terminals (tests/support/process_runner); tests/windows/end_to_end runs ktvcat.exe and mdbgen.exe under wine instead"
  cli_command_line_test cli_convert_command_test cli_check_command_test cli_describe_command_test
  cli_diff_command_test cli_export_command_test mdbgen_command_test mdbgen_writer_test
  sort_tables_embed_test file_header_test fresh_machine_test mdbgen_table_writer_test
  cli_damaged_catalogue_test)
ktvcat_not_on_windows(
  "records a conversion's file operations with a library preloaded by the dynamic linker (LD_PRELOAD) and replays them on a model of a POSIX file system; Windows has no preloading, and NTFS orders its metadata otherwise"
  crash_states_test)
ktvcat_not_on_windows(
  "reads each damaged copy in a forked child with a time limit (fork, waitpid, alarm), so that a hang or crash counts as the copy's outcome; the reader's rules it checks are the same code on Windows"
  row_offset_sweep_test)
ktvcat_not_on_windows(
  "compares with mdb-reader, run by Node.js, which the Windows build has not; the Linux build compares the same files"
  interop_test mdbgen_interop_test mdbgen_database_writer_test)
ktvcat_not_on_windows(
  "checks glibc's allocator (mallinfo2, the mapping threshold); the Windows heap has no such threshold"
  platform_memory_test)
ktvcat_not_on_windows(
  "raises POSIX signals in the process; Windows' console control events (Ctrl-C, Ctrl-Break) need a console, which the tests under wine have not: only real Windows shows them"
  platform_stop_signals_test cli_report_writer_test)
ktvcat_not_on_windows(
  "tests the page stream over glibc's fopencookie; on Windows libmdb keeps its own stream (platform OpenFunctionStream gives none)"
  page_stream_test)
ktvcat_not_on_windows(
  "provokes its cases with POSIX calls (utimensat, chmod, FIFOs, devices, sticky folders, another user's links, rlimits, mounts); not ported"
  file_identity_test run_conversion_test target_file_test target_lock_test target_problem_test
  convert_fault_matrix_test cli_display_output_test)
ktvcat_not_on_windows(
  "provokes its cases with POSIX calls (pipes, /proc/self/fd, symbolic links, open(2)); the Windows build's output guard is checked by tests/windows/end_to_end"
  output_guard_test)
ktvcat_not_on_windows(
  "takes write permission from a folder by its mode bits and runs as \"nobody\" in a forked child (tests/support/process_runner); Windows has neither"
  run_control_folder_test)
ktvcat_not_on_windows(
  "makes ended and zombie processes with fork and waitid and reads them in Linux's /proc; Windows has neither (its lookup is OpenProcess and GetProcessTimes, and with no boot id a diff's folder is never taken for one of an ended run)"
  platform_process_test run_folder_test)
ktvcat_not_on_windows(
  "lowers RLIMIT_NOFILE to run out of descriptors; Windows has no such limit to lower"
  platform_output_capture_limit_test)
ktvcat_not_on_windows(
  "checks the Chinese Taiwan order against glibc's iconv Big5 mapping, which MinGW has not; the order is built into the program and the same on both systems"
  query_han_order_big5_test)
ktvcat_not_on_windows(
  "checks the command line's tables against ICU, which the Windows build has not; the Linux build runs it"
  cli_tables_test)
ktvcat_not_on_windows(
  "tests the writer of the manual page and bash completion (tools/cli_docs), which only the Linux build has"
  cli_docs_test)
ktvcat_not_on_windows(
  "not ported yet: hands std::filesystem paths where the code takes UTF-8 strings (wide strings on Windows)"
  temp_file_test side_files_test side_table_writer_test)

# Single cases of programs that are built: CTest leaves them out of the
# program's cases (gtest_discover_tests' filter) and lists each as a disabled
# test not_on_windows.<case> with its reason.
function(ktvcat_cases_not_on_windows program reason)
  set(cases ${KTVCAT_NOT_ON_WINDOWS_CASES_${program}})
  foreach(name IN LISTS ARGN)
    list(APPEND cases ${name})
    set(KTVCAT_NOT_ON_WINDOWS_CASE_${name} "${reason}" PARENT_SCOPE)
  endforeach()
  set(KTVCAT_NOT_ON_WINDOWS_CASES_${program} ${cases} PARENT_SCOPE)
endfunction()

ktvcat_cases_not_on_windows(query_collation_test
  "the orders of the sort orders other than General and Chinese PRC follow Windows' own rules (LCMapStringEx) on Windows, where these cases hold ICU's"
  CollationTest.SortsMixedScriptsInAccessOrderUnderEveryLanguage
  CollationTest.PicksTheKeysFromTheSortOrder)
ktvcat_cases_not_on_windows(cli_xlsx_writer_test
  "writes a spreadsheet through libxlsxwriter, which has no MinGW build: the Windows build refuses --format xlsx in plain words (tests/windows/end_to_end)"
  WriteXlsxRowsTest.ATableLongerThanASheetFailsAndWritesNothing
  WriteXlsxRowsTest.ATextLongerThanACellHoldsFailsNamingRowAndColumn)
ktvcat_cases_not_on_windows(platform_console_test
  "removes a file that msvcrt's fopen holds open, which Windows refuses (it opens files without sharing deletion)"
  ConsoleTest.ADescriptorStaysTheFileOpenedWhenItsNameGoes)
ktvcat_cases_not_on_windows(libmdb_messages_test
  "tells the capture by the descriptor's inode, which msvcrt's fstat does not give (libmdb's messages in ktvcat.exe's errors are checked by tests/windows/end_to_end)"
  LibmdbMessagesTest.CapturesWhatIsPrintedAndRestoresStderr
  LibmdbMessagesTest.DropsWhatGoesToStdout)
ktvcat_cases_not_on_windows(source_selects_test
  "counts the bytes the process reads in Linux's /proc/self/io, which wine gives only in part (its own reads of its libraries count there too)"
  SourceSelectsTest.TheGroupReadsTheFileOnceInWhicheverOrderItRuns
  SourceSelectsTest.ASharedSelectFailsWithoutReadingWhenTheReadFailedOrIsCancelled)
ktvcat_cases_not_on_windows(access_database_test
  "raises SIGTERM in the process; on Windows a stop request comes from a console control event, which the tests under wine have no console for (the flag it sets is the same StopRequested)"
  SampleTest.AStopRequestEndsReadsAsCancelled)
ktvcat_cases_not_on_windows(mdbgen_page_file_test
  "expects the path with '/' in the message; Windows joins with '\\' (not ported)"
  PageFileTest.ErrorsNameTheFile)
ktvcat_cases_not_on_windows(file_names_test
  "expects names joined with '/'; Windows joins a folder and a name with '\\' (not ported)"
  FileNamesTest.BuiltNamesAreRecognisedAndNothingElseBesideTheTarget)
ktvcat_cases_not_on_windows(platform_path_test
  "expects a folder and a name joined with '/'; Windows joins them with '\\' (std::filesystem's preferred separator)"
  PathTest.FoldersNamesAndJoins)
ktvcat_cases_not_on_windows(platform_file_system_test
  "expects a private folder's mode to be 0700; Windows has no permission bits (a folder reads as 0755) and keeps the user's temporary folder private by its access rights"
  FileSystemTest.AUniqueFolderIsForThisUserAlone)
ktvcat_cases_not_on_windows(run_control_test
  "makes symbolic links, which wine does not implement (and Windows lets only administrators or developer mode make)"
  DefaultStartChecksTest.ALinkCountsWhenItsTargetExists)
