# Cross-checks of the legacy deliverable (32-bit tree only): the outline walk,
# boxes, orientation and sub-glyphs of every glyph of the TrueType fonts of the
# installed packages, loaded through the legacy core, against fontTools.
if(NOT OMBREL_LEGACY_TREE)
  return()
endif()

add_executable(legacy_outline_ops_dump ${CMAKE_SOURCE_DIR}/tests/tools/outline_ops_dump.cpp)
target_compile_options(legacy_outline_ops_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_outline_ops_dump PRIVATE ombrel_legacy_core)

foreach(package fonts-dejavu-core fonts-liberation)
  add_test(NAME legacy.outline_ops.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/engine/check_outline_ops.py
            $<TARGET_FILE:legacy_outline_ops_dump> --package ${package})
endforeach()

# The legacy "type1" driver against fontTools over fonts-urw-base35 (both forms,
# the .t1 files with their AFM pairs attached by the "KP"/"KPX" scan), with the
# level's own FontName, FontBBox and keyword table.
add_executable(legacy_type1_dump ${CMAKE_SOURCE_DIR}/tests/tools/type1_dump.cpp)
target_compile_options(legacy_type1_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_type1_dump PRIVATE ombrel_legacy_core)
file(GLOB legacy_type1_pfa_fonts /usr/share/fonts/type1/urw-base35/*.t1)
file(GLOB legacy_type1_pfb_fonts /usr/share/fonts/X11/Type1/*.pfb)
if(legacy_type1_pfa_fonts)
  add_test(NAME legacy.type1.crosscheck.pfa
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/type1/check_type1.py
            $<TARGET_FILE:legacy_type1_dump> --afm --legacy ${legacy_type1_pfa_fonts})
endif()
if(legacy_type1_pfb_fonts)
  add_test(NAME legacy.type1.crosscheck.pfb
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/type1/check_type1.py
            $<TARGET_FILE:legacy_type1_dump> --legacy ${legacy_type1_pfb_fonts})
endif()

# The legacy "t1cid" driver (in its default list) against fontTools' decoding of
# the CID fixtures.
add_executable(legacy_cid_dump ${CMAKE_SOURCE_DIR}/tests/tools/cid_type42_dump.cpp)
target_include_directories(legacy_cid_dump PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(legacy_cid_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_cid_dump PRIVATE ombrel_legacy_core)
add_test(NAME legacy.cid.crosscheck
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cid/check_cid.py
          $<TARGET_FILE:legacy_cid_dump> ${CMAKE_SOURCE_DIR}/tests/fixtures/cid/binary.cid
          ${CMAKE_SOURCE_DIR}/tests/fixtures/cid/hex.cid
          ${CMAKE_SOURCE_DIR}/tests/fixtures/cid/wide.cid)

# The sample host over the legacy static core (its sources use the KZ_ names
# that the shared library exports unprefixed), writing Netpbm images.
add_executable(ombrel-render-legacy ${CMAKE_SOURCE_DIR}/tools/ombrel_render.cpp)
target_compile_definitions(ombrel-render-legacy PRIVATE OMBREL_RENDER_NETPBM)
target_compile_options(ombrel-render-legacy PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel-render-legacy PRIVATE ombrel_legacy_core)

# Character maps of the legacy level: every encoding record of every font, each
# code 0..0xFFFF, against fontTools (the format-2 one-byte reading aside).
add_executable(legacy_cmap_dump ${CMAKE_SOURCE_DIR}/tests/tools/legacy_cmap_dump.cpp
               ${OMBREL_TEST_SUPPORT})
target_include_directories(legacy_cmap_dump PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(legacy_cmap_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_cmap_dump PRIVATE ombrel_legacy_core merid GTest::gtest)
foreach(package fonts-dejavu-core fonts-liberation fonts-wine)
  add_test(NAME legacy.cmap_crosscheck.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/legacy_cmap_crosscheck.py
            $<TARGET_FILE:legacy_cmap_dump> --package ${package})
endforeach()
add_test(NAME legacy.cmap_crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/legacy_cmap_crosscheck.py
          $<TARGET_FILE:legacy_cmap_dump> ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/cmaps.ttf)

# Embedded bitmaps of the legacy level: every glyph of every strike, loaded through
# the legacy TrueType driver, against fontTools' decoding of the same data.
add_executable(legacy_embedded_bitmaps_dump ${CMAKE_SOURCE_DIR}/tests/tools/embedded_bitmaps_dump.cpp)
target_compile_options(legacy_embedded_bitmaps_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_embedded_bitmaps_dump PRIVATE ombrel_legacy_core)
add_test(NAME legacy.embedded_bitmaps_crosscheck.fonts-wine
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/embedded_bitmaps_crosscheck.py
          $<TARGET_FILE:legacy_embedded_bitmaps_dump> --legacy --package fonts-wine)
add_test(NAME legacy.embedded_bitmaps_crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/embedded_bitmaps_crosscheck.py
          $<TARGET_FILE:legacy_embedded_bitmaps_dump> --legacy
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/sbits.ttf)

# The legacy "cff" driver against fontTools over fonts-freefont-otf: every glyph
# unscaled and unhinted, and every character map code by code.
add_executable(legacy_cff_dump ${CMAKE_SOURCE_DIR}/tests/tools/cff_dump.cpp)
target_compile_options(legacy_cff_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_cff_dump PRIVATE ombrel_legacy_core)
file(GLOB legacy_cff_fonts /usr/share/fonts/opentype/freefont/*.otf)
if(legacy_cff_fonts)
  add_test(NAME legacy.cff.crosscheck
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cff/check_cff.py
            $<TARGET_FILE:legacy_cff_dump> --legacy ${legacy_cff_fonts})
endif()

# The "winfonts" driver in the legacy default list against the independent reading
# of the files, over fonts-wine and the valid fixtures.
include(${CMAKE_SOURCE_DIR}/tests/winfonts/fixtures.cmake)
add_executable(legacy_winfonts_dump ${CMAKE_SOURCE_DIR}/tests/tools/winfonts_dump.cpp)
target_compile_options(legacy_winfonts_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_winfonts_dump PRIVATE ombrel_legacy_core)
add_test(NAME legacy.winfonts.crosscheck.fonts-wine
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/winfonts/winfonts_crosscheck.py
          $<TARGET_FILE:legacy_winfonts_dump> --package fonts-wine)
add_test(NAME legacy.winfonts.crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/winfonts/winfonts_crosscheck.py
          $<TARGET_FILE:legacy_winfonts_dump>
          ${OMBREL_WINFONTS_VALID_FIXTURES})

# The public face record of SFNT fonts at the legacy level (names 1 and 2, flags,
# strikes as ppem pairs, the gapless height, the 'post' underline position)
# against fontTools, over TrueType and OpenType fonts, fonts with strikes and the
# fixtures.
add_executable(legacy_face_fields_dump ${CMAKE_SOURCE_DIR}/tests/tools/face_fields_dump.cpp)
target_compile_options(legacy_face_fields_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_face_fields_dump PRIVATE ombrel_legacy_core)
foreach(package fonts-dejavu-core fonts-liberation fonts-freefont-otf fonts-wine)
  add_test(NAME legacy.face_crosscheck.${package}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/legacy_face_crosscheck.py
            $<TARGET_FILE:legacy_face_fields_dump> --package ${package})
endforeach()
add_test(NAME legacy.face_crosscheck.fixtures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/sfnt/legacy_face_crosscheck.py
          $<TARGET_FILE:legacy_face_fields_dump>
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/sbits.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/vertical.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/kern-mixed.ttf
          ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/collection.ttc)

# The face fuzz target's seeds and past findings replayed through the legacy core.
add_executable(legacy_fuzz_replay_face ${CMAKE_SOURCE_DIR}/fuzz/face.cpp
               ${CMAKE_SOURCE_DIR}/tests/tools/fuzz_replay.cpp)
target_compile_options(legacy_fuzz_replay_face PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(legacy_fuzz_replay_face PRIVATE ombrel_legacy_core)
add_test(NAME legacy.fuzz.replay.face
  COMMAND legacy_fuzz_replay_face ${CMAKE_SOURCE_DIR}/fuzz/corpus/face
          ${CMAKE_SOURCE_DIR}/tests/fixtures/fuzz/face)
