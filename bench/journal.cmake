# The event journal with 10 000 000 events: filtered first pages, the history window's opening,
# the writer's rate. The large journal is built once into the build folder.
if(TARGET history)
  find_package(SQLite3 REQUIRED)
  add_executable(bench_journal bench_journal.cpp)
  target_link_libraries(bench_journal
    PRIVATE history journal benchmark::benchmark Qt6::Test SQLite::SQLite3)
  target_compile_definitions(bench_journal PRIVATE JOURNAL_BENCH_DIR="${CMAKE_BINARY_DIR}/bench-data")
endif()
