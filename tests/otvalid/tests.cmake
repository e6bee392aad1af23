# The "otvalid" module against real fonts and fontTools-built fixtures
# (tests/otvalid/otvalid_crosscheck.py): every real table validates and comes back
# unchanged, every mutation fails with its error.
add_executable(otvalid_dump ${CMAKE_SOURCE_DIR}/tests/tools/otvalid_dump.cpp)
target_include_directories(otvalid_dump PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(otvalid_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(otvalid_dump PRIVATE ombrel_core)

add_test(NAME otvalid.crosscheck.real_fonts
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/otvalid/otvalid_crosscheck.py
          $<TARGET_FILE:otvalid_dump> --real fonts-dejavu-core fonts-liberation
          fonts-freefont-ttf fonts-freefont-otf fonts-lohit-deva fonts-ipafont-gothic
          fonts-texgyre-math fonts-stix)
add_test(NAME otvalid.crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/otvalid/otvalid_crosscheck.py
          $<TARGET_FILE:otvalid_dump> --fixtures)
