# Tests of the OSDP reader library: the frame layer (no Qt, also run under Wine for Windows),
# the built library driving simulated OSDP readers on a pseudo-terminal, and the whole station
# on it.
if(TARGET osdp_protocol)
  gatestation_add_test(osdp_frames_test SOURCES osdp_frames.cpp LIBS osdp_panel)
endif()
