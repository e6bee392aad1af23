# Test suites: every tests/<folder>/*.cpp goes into one GoogleTest program per
# deliverable, linked against that deliverable's static core, so each engine
# level runs the same tests (tests read ombrel::build to expect its behaviour).
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB OMBREL_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
file(GLOB OMBREL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/*.cpp)
list(FILTER OMBREL_TEST_SOURCES EXCLUDE REGEX "/tests/(support|fixtures|tools|exports)/")

set(OMBREL_TEST_DELIVERABLES ombrel libombrel libombrel_kz)
foreach(d ${OMBREL_TEST_DELIVERABLES})
  add_executable(${d}_tests ${OMBREL_TEST_SOURCES} ${OMBREL_TEST_SUPPORT})
  target_include_directories(${d}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${d}_tests PRIVATE
    OMBREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" OMBREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_compile_options(${d}_tests PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(${d}_tests PRIVATE ${d}_core GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${d}_tests TEST_PREFIX "${d}." DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "OMBREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()

# Each shared deliverable exports exactly its pinned list and links nothing
# beyond the C and C++ runtime and libmerid.
foreach(d ombrel libombrel libombrel_kz)
  add_test(NAME exports.${d}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/exports/check_exports.sh $<TARGET_FILE:${d}>
            ${CMAKE_SOURCE_DIR}/tests/exports/${d}.txt)
endforeach()

# The public headers alone are enough for a host, in C and in C++: the host
# program sees include/ and nothing else of the source tree.
foreach(lang c cpp)
  set(host host_program_${lang})
  add_executable(${host} ${CMAKE_SOURCE_DIR}/tests/exports/host_program.${lang})
  set_target_properties(${host} PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF LINKER_LANGUAGE CXX)
  target_include_directories(${host} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_options(${host} PRIVATE ${OMBREL_WARNINGS} $<$<COMPILE_LANGUAGE:C>:-pedantic>)
  target_link_libraries(${host} PRIVATE ombrel)
  add_test(NAME exports.host_program.${lang} COMMAND ${host})
endforeach()

# A host of the glyph cache, in C, against libombrel_kz (ombrel has no cache).
add_executable(cache_host_program ${CMAKE_SOURCE_DIR}/tests/exports/cache_host_program.c)
set_target_properties(cache_host_program PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF)
target_include_directories(cache_host_program PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_compile_options(cache_host_program PRIVATE ${OMBREL_WARNINGS} -pedantic)
target_link_libraries(cache_host_program PRIVATE libombrel_kz)
add_test(NAME exports.cache_host_program COMMAND cache_host_program)
set_tests_properties(exports.cache_host_program PROPERTIES SKIP_RETURN_CODE 77)

# Further script-driven tests (oracle cross-checks and the like) register here.
file(GLOB OMBREL_TEST_CMAKE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/tests.cmake)
foreach(f ${OMBREL_TEST_CMAKE})
  include(${f})
endforeach()
