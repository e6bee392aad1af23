# Cross-check of the outline operations (decomposition, boxes, orientation) and
# of the sub-glyph query against fontTools, over every TrueType font of the
# installed packages and the composite fixture of tests/truetype.
add_executable(outline_ops_dump ${CMAKE_SOURCE_DIR}/tests/tools/outline_ops_dump.cpp)
target_compile_options(outline_ops_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(outline_ops_dump PRIVATE ombrel_core)

foreach(package fonts-dejavu-core fonts-liberation fonts-wine)
  add_test(NAME engine.outline_ops.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/engine/check_outline_ops.py
            $<TARGET_FILE:outline_ops_dump> --package ${package})
endforeach()

add_test(NAME engine.outline_ops.composite-fixture
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/engine/check_outline_ops.py
          $<TARGET_FILE:outline_ops_dump> --composite-fixture)

# Cross-check of the core's answers on real fonts (name records, embedding flags,
# the scan for flagged instructions, character maps and the default choice,
# variation queries, scaled size metrics and kerning) against fontTools.
add_executable(face_dump ${CMAKE_SOURCE_DIR}/tests/tools/face_dump.cpp)
target_compile_options(face_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(face_dump PRIVATE ombrel_core)

foreach(package fonts-dejavu-core fonts-liberation fonts-wine)
  add_test(NAME faces.crosscheck.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/engine/faces_crosscheck.py
            $<TARGET_FILE:face_dump> --package ${package})
endforeach()

add_test(NAME faces.crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/engine/faces_crosscheck.py
          $<TARGET_FILE:face_dump>
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/base.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/cmaps.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/uvs-last.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/uvs-only.ttf)

# Cross-check of the advance queries and the gasp query against fontTools' hmtx
# and gasp tables, over every TrueType font of the installed packages.
add_executable(advance_gasp_dump ${CMAKE_SOURCE_DIR}/tests/tools/advance_gasp_dump.cpp)
target_compile_options(advance_gasp_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(advance_gasp_dump PRIVATE ombrel_core)

foreach(package fonts-dejavu-core fonts-liberation fonts-wine)
  add_test(NAME engine.advances_gasp.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/engine/check_advances_gasp.py
            $<TARGET_FILE:advance_gasp_dump> 19 --package ${package})
endforeach()
