# Cross-check of the "bdf" and "pcf" drivers: every font of xfonts-base,
# decompressed and turned into BDF with pcf2bdf, against our own reading of the
# BDF text (tests/bdf/bitmap_fonts_crosscheck.py).
add_executable(bitmap_font_dump ${CMAKE_SOURCE_DIR}/tests/tools/bitmap_font_dump.cpp)
target_compile_options(bitmap_font_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(bitmap_font_dump PRIVATE ombrel_core)

# The dump links the current level, which also has "pcf": the PCF files are read
# too and must agree with their BDF forms.
add_test(NAME bdf.crosscheck.xfonts-base
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/bdf/bitmap_fonts_crosscheck.py
          $<TARGET_FILE:bitmap_font_dump> --pcf --package xfonts-base)
