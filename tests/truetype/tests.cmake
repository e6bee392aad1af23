# Cross-check of the TrueType glyph loader against fontTools: unscaled outlines
# and advances over every TrueType font of the installed packages, and unhinted
# scaled outlines against an exact model of the scaling arithmetic.
add_executable(truetype_outline_dump ${CMAKE_SOURCE_DIR}/tests/tools/truetype_outline_dump.cpp)
target_compile_options(truetype_outline_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(truetype_outline_dump PRIVATE ombrel_core)

foreach(package fonts-dejavu-core fonts-liberation fonts-wine)
  add_test(NAME truetype.outlines.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/truetype/check_outlines.py
            $<TARGET_FILE:truetype_outline_dump> --ppem 12 --ppem 37 --package ${package})
endforeach()

add_test(NAME truetype.outlines.composite-fixture
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/truetype/check_composites.py
          $<TARGET_FILE:truetype_outline_dump>)

# Hinted loading of every glyph of the bytecode-hinted fonts at every ppem from 6
# to 72 with pedantic hinting, and the same results when the loads are interleaved
# across faces and sizes. One test per font file. A few glyph programs of the
# fonts are faulty themselves (checked by hand: IP or SLOOP on an empty stack, a
# DELTAP1 count above its pairs, SHPIX past the last point, SHZ of zone 18); those
# glyphs must fail pedantically with that error and still load otherwise.
add_executable(truetype_hint_sweep ${CMAKE_SOURCE_DIR}/tests/tools/truetype_hint_sweep.cpp)
target_compile_options(truetype_hint_sweep PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(truetype_hint_sweep PRIVATE ombrel_core)

# The sanitized build sweeps every eighth ppem.
set(tt_sweep_step 1)
if(OMBREL_SANITIZE)
  set(tt_sweep_step 8)
endif()
set(tt_font_faults_DejaVuSans 350:134 530:129)
set(tt_font_faults_DejaVuSans-Bold 1327:134 5075:134)
set(tt_font_faults_DejaVuSansMono-Bold 851:129)
set(tt_font_faults_DejaVuSerif 321:134 1573:134)
foreach(package fonts-dejavu-core fonts-liberation)
  execute_process(COMMAND dpkg -L ${package} OUTPUT_VARIABLE package_files
                  RESULT_VARIABLE package_missing ERROR_QUIET)
  if(package_missing)
    message(WARNING "${package} is not installed: its hinting sweep is left out")
    continue()
  endif()
  string(REGEX MATCHALL "[^\n]+\\.ttf" package_fonts "${package_files}")
  foreach(font ${package_fonts})
    get_filename_component(font_name ${font} NAME_WE)
    set(expect)
    foreach(fault ${tt_font_faults_${font_name}})
      list(APPEND expect --expect ${fault})
    endforeach()
    add_test(NAME truetype.hinting.${font_name} COMMAND truetype_hint_sweep --step ${tt_sweep_step} ${expect} ${font})
  endforeach()
endforeach()

# The work the font and control value programs of real fonts spend per size,
# against their budgets (docs/performance.md); not run by CTest.
add_executable(size_program_work ${CMAKE_SOURCE_DIR}/tests/tools/size_program_work.cpp)
target_compile_options(size_program_work PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(size_program_work PRIVATE ombrel_core)
