# Cross-check of the TrueType glyph loader against fontTools: unscaled outlines
# and advances over every TrueType font of the installed packages, and unhinted
# scaled outlines against an exact model of the scaling arithmetic.
add_executable(tt_outline_dump ${CMAKE_SOURCE_DIR}/tests/tools/tt_outline_dump.cpp)
target_compile_options(tt_outline_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(tt_outline_dump PRIVATE ombrel_core)

foreach(package fonts-dejavu-core fonts-liberation fonts-wine)
  add_test(NAME truetype.outlines.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/truetype/check_outlines.py
            $<TARGET_FILE:tt_outline_dump> --ppem 12 --ppem 37 --package ${package})
endforeach()

add_test(NAME truetype.outlines.composite-fixture
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/truetype/check_composites.py
          $<TARGET_FILE:tt_outline_dump>)
