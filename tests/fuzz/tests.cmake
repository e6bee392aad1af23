# Every fuzz target replays its seed corpus and the inputs of past findings
# (tests/fixtures/fuzz/NAME/) through its entry point in the ordinary builds.
file(GLOB OMBREL_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(source ${OMBREL_FUZZ_TARGETS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(fuzz_replay_${name} ${source} ${CMAKE_SOURCE_DIR}/tests/tools/fuzz_replay.cpp)
  target_compile_options(fuzz_replay_${name} PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(fuzz_replay_${name} PRIVATE ombrel_core)
  set(inputs ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fixtures/fuzz/${name})
    list(APPEND inputs ${CMAKE_SOURCE_DIR}/tests/fixtures/fuzz/${name})
  endif()
  add_test(NAME fuzz.replay.${name} COMMAND fuzz_replay_${name} ${inputs})
endforeach()
