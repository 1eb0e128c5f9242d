# The event journal: writing, reading, retention, export and the count of guests inside.
gatestation_add_test(journal_tests
  SOURCES journal_tests.cpp
  LIBS journal Qt6::Test)
