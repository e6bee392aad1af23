# Cross-check of the "winfonts" driver against an independent reading of the
# files (tests/winfonts/winfonts_crosscheck.py), over every Windows font of
# fonts-wine and the valid fixtures of tests/fixtures/make_winfonts_fixtures.py.
include(${CMAKE_SOURCE_DIR}/tests/winfonts/fixtures.cmake)
add_executable(winfonts_dump ${CMAKE_SOURCE_DIR}/tests/tools/winfonts_dump.cpp)
target_compile_options(winfonts_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(winfonts_dump PRIVATE ombrel_core)

add_test(NAME winfonts.crosscheck.fonts-wine
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/winfonts/winfonts_crosscheck.py
          $<TARGET_FILE:winfonts_dump> --package fonts-wine)

add_test(NAME winfonts.crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/winfonts/winfonts_crosscheck.py
          $<TARGET_FILE:winfonts_dump>
          ${OMBREL_WINFONTS_VALID_FIXTURES})
