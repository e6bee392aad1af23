# The "psaux" module against fontTools on fonts-urw-base35: eexec decryption,
# dictionary values through the scanner, and the AFM files.
add_executable(postscript_dump ${CMAKE_SOURCE_DIR}/tests/tools/postscript_dump.cpp
               ${OMBREL_TEST_SUPPORT})
target_include_directories(postscript_dump PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(postscript_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(postscript_dump PRIVATE ombrel_core GTest::gtest)
foreach(mode eexec fields afm)
  add_test(NAME psaux.crosscheck.${mode}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/psaux/postscript_crosscheck.py
            $<TARGET_FILE:postscript_dump> ${mode})
endforeach()
