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
  sort_tables_embed_test file_header_test fresh_machine_test)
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
  "not ported yet: hands std::filesystem paths where the code takes UTF-8 strings (wide strings on Windows)"
  temp_file_test side_files_test side_table_writer_test)
