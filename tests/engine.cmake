gatestation_add_test(engine_tests
  SOURCES engine_readertable_tests.cpp engine_template_tests.cpp engine_passage_tests.cpp engine_scan_tests.cpp
    engine_kill_tests.cpp engine_gate_faults_tests.cpp engine_events_tests.cpp
  LIBS engine device_fake)
