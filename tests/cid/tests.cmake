# The "t1cid" driver against fontTools: every glyph of the fixtures of
# tests/fixtures/make_cid_fixtures.py equals fontTools' decoding of its charstring
# with its font dictionary's subroutines, read from the file by the checking script.
add_executable(cid_type42_dump ${CMAKE_SOURCE_DIR}/tests/tools/cid_type42_dump.cpp)
target_include_directories(cid_type42_dump PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(cid_type42_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(cid_type42_dump PRIVATE ombrel_core)

add_test(NAME cid.crosscheck
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cid/check_cid.py
          $<TARGET_FILE:cid_type42_dump> ${CMAKE_SOURCE_DIR}/tests/fixtures/cid/binary.cid
          ${CMAKE_SOURCE_DIR}/tests/fixtures/cid/hex.cid
          ${CMAKE_SOURCE_DIR}/tests/fixtures/cid/wide.cid)
