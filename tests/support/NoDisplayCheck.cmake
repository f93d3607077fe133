# Runs one window-test program without a display that works, twice:
#   - with a display required (as under ./setup test): it must fail, and say
#     which display it tried;
#   - in a developer's run (nothing required): it must skip and succeed.
# cmake -DPROGRAM=<window test program> -P NoDisplayCheck.cmake
set(ENV{DISPLAY} ":4095")  # no X server listens there
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{CI})

set(ENV{CORVIDA_REQUIRE_DISPLAY} 1)
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0 OR NOT out MATCHES "Failure" OR NOT out MATCHES "cannot open the display \":4095\"")
  message(FATAL_ERROR "with a display required, a window test without one must fail naming it (exit ${rc}):\n${out}")
endif()

set(ENV{CORVIDA_REQUIRE_DISPLAY} 0)
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "no display \\(cannot open the display")
  message(FATAL_ERROR "in a developer's run without a display, a window test must skip (exit ${rc}):\n${out}")
endif()
