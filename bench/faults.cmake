# The fault script's station: the real composition, run without a display over a prepared
# station folder, scanning until it is told to stop (bench/faults/run kills and restarts it).
if(TARGET stationapp AND TARGET ContA100)
  add_executable(gatestation_faults faults/fault_station.cpp)
  target_link_libraries(gatestation_faults PRIVATE stationapp Qt6::Test)
  add_dependencies(gatestation_faults ContA100)
endif()
