# Cross-check of outline decomposition against fontTools' drawing of the same
# glyphs, over every TrueType font of the installed packages.
add_executable(outline_segments_dump ${CMAKE_SOURCE_DIR}/tests/tools/outline_segments_dump.cpp)
target_compile_options(outline_segments_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(outline_segments_dump PRIVATE ombrel_core)

foreach(package fonts-dejavu-core fonts-liberation fonts-wine)
  add_test(NAME engine.decompose.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/engine/check_decompose.py
            $<TARGET_FILE:outline_segments_dump> --package ${package})
endforeach()
