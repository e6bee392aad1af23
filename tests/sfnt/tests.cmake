# Cross-check of the "sfnt" module against fontTools over every font of the
# installed font packages.
add_executable(sfnt_dump ${CMAKE_SOURCE_DIR}/tests/tools/sfnt_dump.cpp ${OMBREL_TEST_SUPPORT})
target_include_directories(sfnt_dump PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(sfnt_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(sfnt_dump PRIVATE ombrel_core GTest::gtest)

foreach(package fonts-dejavu-core fonts-liberation fonts-freefont-otf fonts-urw-base35 fonts-wine)
  add_test(NAME sfnt.crosscheck.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/sfnt_crosscheck.py
            $<TARGET_FILE:sfnt_dump> --package ${package})
endforeach()

# The fixtures made with fontTools read the same through the engine.
add_test(NAME sfnt.crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/sfnt_crosscheck.py
          $<TARGET_FILE:sfnt_dump>
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/base.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/vertical.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/collection.ttc)

# Character maps: every subtable of every font, enumerated and looked up code by
# code, against fontTools; the older level builds no maps of formats 13 and 14.
foreach(level ombrel libombrel)
  add_executable(cmap_dump_${level} ${CMAKE_SOURCE_DIR}/tests/tools/cmap_dump.cpp
                 ${OMBREL_TEST_SUPPORT})
  target_include_directories(cmap_dump_${level} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(cmap_dump_${level} PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(cmap_dump_${level} PRIVATE ${level}_core GTest::gtest)
endforeach()
foreach(package fonts-dejavu-core fonts-liberation fonts-freefont-otf fonts-wine)
  add_test(NAME sfnt.cmap_crosscheck.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/cmap_crosscheck.py
            $<TARGET_FILE:cmap_dump_ombrel> --package ${package})
endforeach()
foreach(level ombrel libombrel)
  set(older "")
  if(level STREQUAL "libombrel")
    set(older "--older")
  endif()
  add_test(NAME sfnt.cmap_crosscheck.fixtures.${level}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/cmap_crosscheck.py
            $<TARGET_FILE:cmap_dump_${level}> ${older}
            ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/cmaps.ttf
            ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/cmaps-bad.ttf)
endforeach()

# Embedded bitmaps: every glyph of every strike, loaded through the TrueType driver,
# against fontTools' decoding of the same data.
add_executable(embedded_bitmaps_dump ${CMAKE_SOURCE_DIR}/tests/tools/embedded_bitmaps_dump.cpp)
target_compile_options(embedded_bitmaps_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(embedded_bitmaps_dump PRIVATE ombrel_core)
add_test(NAME sfnt.embedded_bitmaps_crosscheck.fonts-wine
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/embedded_bitmaps_crosscheck.py
          $<TARGET_FILE:embedded_bitmaps_dump> --package fonts-wine)
add_test(NAME sfnt.embedded_bitmaps_crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/embedded_bitmaps_crosscheck.py
          $<TARGET_FILE:embedded_bitmaps_dump> ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/sbits.ttf)

# Classic kerning: every pair, unscaled, against fontTools.
add_executable(kern_dump ${CMAKE_SOURCE_DIR}/tests/tools/kern_dump.cpp)
target_compile_options(kern_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(kern_dump PRIVATE ombrel_core)
foreach(package fonts-dejavu-core fonts-liberation)
  add_test(NAME sfnt.kern_crosscheck.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/kern_crosscheck.py
            $<TARGET_FILE:kern_dump> --package ${package})
endforeach()
add_test(NAME sfnt.kern_crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/kern_crosscheck.py
          $<TARGET_FILE:kern_dump> ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/kern-big.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/kern-mixed.ttf)

# Glyph names of 'post': every glyph of every TrueType font, against fontTools.
add_executable(post_names_dump ${CMAKE_SOURCE_DIR}/tests/tools/post_names_dump.cpp)
target_compile_options(post_names_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(post_names_dump PRIVATE ombrel_core)
foreach(package fonts-dejavu-core fonts-liberation fonts-wine)
  add_test(NAME sfnt.post_names_crosscheck.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/post_names_crosscheck.py
            $<TARGET_FILE:post_names_dump> --package ${package})
endforeach()
