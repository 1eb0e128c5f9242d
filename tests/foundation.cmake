gatestation_add_test(settings_tests
  SOURCES settings_tests.cpp
  LIBS settings)
gatestation_add_test(db_tests
  SOURCES db_tests.cpp db_odbc_tests.cpp db_filechange_tests.cpp
  LIBS db Qt6::Network)
