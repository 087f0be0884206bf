# The conversion job: SQLite target, copy plan, both copiers, progress channel.
add_library(ktv_conversion STATIC
  ${CMAKE_CURRENT_LIST_DIR}/copy_context.cc
  ${CMAKE_CURRENT_LIST_DIR}/copy_plan.cc
  ${CMAKE_CURRENT_LIST_DIR}/copy_song_table.cc
  ${CMAKE_CURRENT_LIST_DIR}/copy_table.cc
  ${CMAKE_CURRENT_LIST_DIR}/progress_channel.cc
  ${CMAKE_CURRENT_LIST_DIR}/row_pacer.cc
  ${CMAKE_CURRENT_LIST_DIR}/run_conversion.cc
  ${CMAKE_CURRENT_LIST_DIR}/sqlite/sqlite_database.cc
  ${CMAKE_CURRENT_LIST_DIR}/temp_file.cc
)
target_include_directories(ktv_conversion PUBLIC ${CMAKE_SOURCE_DIR}/src)
# ktv_query: the source side (SourceDatabase, cursors over Access tables).
target_link_libraries(ktv_conversion PUBLIC ktv_query ktv_common SQLite::SQLite3 Threads::Threads)
