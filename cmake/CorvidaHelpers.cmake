# Helpers shared by every folder of the tree.
include(GoogleTest)

# corvida_use_wx(target): links wxWidgets and precompiles its main header.
# The header is compiled once for all programs (corvida-wx-pch-exe, -fPIE),
# once for all libraries (corvida-wx-pch-lib, -fPIC) and once for all
# libraries with hidden symbols (corvida-wx-pch-hidden: every plug-in), rather
# than once per target. Decided at the end of the folder, once the target's
# properties are set.
function(corvida_use_wx target)
  target_link_libraries(${target} PRIVATE corvida_wx)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL corvida_precompile_wx [[${target}]])")
endfunction()

# corvida_test_code_flags(target): how the code of a test program is
# compiled. Unoptimised in every build: it runs once per case, and optimising
# it doubles its compile time; what it tests keeps the build's own
# optimisation. With the thread and large-file settings that wxWidgets gives
# its users, whether or not the program links them: the system headers in the
# shared precompiled header depend on them, and a program built without them
# would compile those headers again.
function(corvida_test_code_flags target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0> -pthread)
  target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
endfunction()

function(corvida_precompile_wx target)
  get_target_property(type ${target} TYPE)
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  get_target_property(is_test ${target} CORVIDA_TEST)
  if(is_test)
    target_precompile_headers(${target} REUSE_FROM corvida-wx-test-pch)
  elseif(visibility STREQUAL "hidden")
    target_precompile_headers(${target} REUSE_FROM corvida-wx-pch-hidden)
  elseif(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM corvida-wx-pch-exe)
  else()
    target_precompile_headers(${target} REUSE_FROM corvida-wx-pch-lib)
  endif()
endfunction()

# corvida_precompile_std(dir): every library defined in dir and below that
# precompiles nothing of its own reuses precompiled standard headers compiled
# as it is: with hidden symbols or not (the plug-ins), with libFuzzer's
# coverage or not (corvida_cover_for_fuzzing). Programs keep theirs: the test
# programs reuse the test framework's, and the few others are not worth more
# copies.
function(corvida_precompile_std dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" OR own OR reused
        OR target MATCHES "^corvida-std-pch-")
      continue()
    endif()
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    get_target_property(options ${target} COMPILE_OPTIONS)
    set(pch corvida-std-pch)
    if(visibility STREQUAL "hidden")
      string(APPEND pch -hidden)
    endif()
    if("-fsanitize=fuzzer-no-link" IN_LIST options)
      string(APPEND pch -fuzz)
    endif()
    if(NOT TARGET ${pch})
      add_library(${pch} STATIC ${CMAKE_SOURCE_DIR}/cmake/WxPch.cpp)
      if(visibility STREQUAL "hidden")
        set_target_properties(${pch} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
      endif()
      if("-fsanitize=fuzzer-no-link" IN_LIST options)
        target_compile_options(${pch} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
      target_precompile_headers(${pch} PRIVATE
        <algorithm> <array> <atomic> <cctype> <cerrno> <charconv> <chrono> <climits> <cstddef> <cstdint>
        <cstdio> <cstdlib> <cstring> <deque> <exception> <filesystem> <fstream> <functional> <map> <memory>
        <mutex> <optional> <set> <span> <stdexcept> <string> <string_view> <system_error> <unordered_map>
        <utility> <vector>)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    corvida_precompile_std(${subdir})
  endforeach()
endfunction()

# corvida_add_gtest(name SOURCES ... [LIBS ...] [GUI] [SERIAL])
# One GoogleTest executable; its cases become CTest tests labelled
# "headless", or "gui" when they need a display (run under xvfb-run).
# SERIAL: its cases run alone (they move the one shared X pointer, which a
# window of a test running beside them could be under).
# Skipped in the fuzz build, and GUI tests when the build has no wx.
function(corvida_add_gtest name)
  cmake_parse_arguments(T "GUI;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  if(CORVIDA_FUZZ OR (T_GUI AND NOT CORVIDA_GUI))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock corvida_test_main)
  # Test support (tests/support/...) is included from the top of the tree.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Fixtures are found from these, never from __FILE__ (ccache makes it relative).
  target_compile_definitions(${name} PRIVATE
    CORVIDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CORVIDA_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES CORVIDA_TEST TRUE)
  corvida_test_code_flags(${name})
  if(T_GUI)
    corvida_use_wx(${name})
    set(label gui)
  else()
    target_precompile_headers(${name} REUSE_FROM corvida-test-pch)
    set(label headless)
    set_property(GLOBAL APPEND PROPERTY CORVIDA_HEADLESS_TESTS ${name})
  endif()
  set_target_properties(${name} PROPERTIES CORVIDA_TEST_LABEL ${label} CORVIDA_TEST_SERIAL "${T_SERIAL}")
  # Its cases are listed once the folder has said all it says about the
  # program (corvida_needs_whole_plant marks it long).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL corvida_discover_gtests [[${name}]])")
endfunction()

# The cases of a test program, as CTest tests. Those of a program that takes
# long (a whole plant on the simulated bus, a real peer: CORVIDA_TEST_LONG on
# the target, or named in the global CORVIDA_LONG_TEST_PROGRAMS) get a high
# COST, so that a parallel run starts them first and does not end with one of
# them running alone; ctest orders the rest by the times of its last run.
function(corvida_discover_gtests name)
  get_target_property(label ${name} CORVIDA_TEST_LABEL)
  get_target_property(serial ${name} CORVIDA_TEST_SERIAL)
  get_target_property(long ${name} CORVIDA_TEST_LONG)
  get_property(long_programs GLOBAL PROPERTY CORVIDA_LONG_TEST_PROGRAMS)
  set(properties LABELS ${label})
  if(serial)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(long OR name IN_LIST long_programs)
    list(APPEND properties COST 1000)
  endif()
  # Every test records the texts it had translated for the catalogue check
  # (locale/CMakeLists.txt), which runs once the tests that ran are done.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties}
      ENVIRONMENT CORVIDA_TRANSLATED_TEXTS=${CMAKE_BINARY_DIR}/translated-texts
      FIXTURES_REQUIRED translated_texts)
endfunction()

# corvida_add_fuzz(name SOURCES ... [LIBS ...] [SEEDS dir] [RUNS n])
# A libFuzzer target (LLVMFuzzerTestOneInput). Where the build links
# libFuzzer (CORVIDA_LIBFUZZER: the sanitizer build of ./setup test), it is
# three tests (cmake/run-fuzz.sh): "seeds.<name>", labelled "headless",
# runs each kept seed once; "fuzz.<name>", labelled "fuzz", runs n inputs
# (20000 unless given) from the kept seeds with a fixed seed number, so a
# commit that passes once passes always; "fuzz-long.<name>", labelled
# "fuzz-long", searches freely for CORVIDA_FUZZ_SECONDS (./setup fuzz). In
# the other builds the same source is linked with a small driver that
# replays the seed files as the test "seeds.<name>".
function(corvida_add_fuzz name)
  cmake_parse_arguments(F "" "SEEDS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(F_SEEDS)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/${F_SEEDS})
  else()
    set(seeds "")
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(CORVIDA_LIBFUZZER)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(run sh ${CMAKE_SOURCE_DIR}/cmake/run-fuzz.sh)
    set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
    if(NOT CORVIDA_FUZZ)
      add_test(NAME seeds.${name} COMMAND ${run} replay $<TARGET_FILE:${name}> ${work} "${seeds}")
      set_tests_properties(seeds.${name} PROPERTIES LABELS headless)
      set_property(GLOBAL APPEND PROPERTY CORVIDA_HEADLESS_TESTS ${name})
    endif()
    add_test(NAME fuzz.${name} COMMAND ${run} fixed $<TARGET_FILE:${name}> ${work} "${seeds}" ${F_RUNS})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
    add_test(NAME fuzz-long.${name} COMMAND ${run} free $<TARGET_FILE:${name}> ${work} "${seeds}")
    set_tests_properties(fuzz-long.${name} PROPERTIES LABELS fuzz-long)
    set_property(GLOBAL APPEND PROPERTY CORVIDA_FUZZ_TARGETS ${name})
  else()
    # The driver is compiled once for every target.
    if(NOT TARGET corvida-fuzz-replay-main)
      add_library(corvida-fuzz-replay-main OBJECT ${CMAKE_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS} corvida-fuzz-replay-main)
    add_test(NAME seeds.${name} COMMAND ${name} ${seeds})
    set_tests_properties(seeds.${name} PROPERTIES LABELS headless)
    set_property(GLOBAL APPEND PROPERTY CORVIDA_HEADLESS_TESTS ${name})
  endif()
endfunction()

# corvida_cover_for_fuzzing(target...): compiles the targets and every
# library of ours they link with the coverage that guides libFuzzer, and
# nothing else: in the build that also holds the tests, the plug-ins and the
# test programs stay without it, which keeps their compile and run times.
function(corvida_cover_for_fuzzing)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending target)
    if(NOT TARGET ${target} OR target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link ${links} ${interface})
      # Plain names only: "$<LINK_ONLY:x>" and other expressions name x.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link AND NOT link MATCHES "^\\$<|-NOTFOUND$")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
endfunction()
