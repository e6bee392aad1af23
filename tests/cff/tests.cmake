# The "cff" driver against fontTools: OpenType-CFF fonts of fonts-freefont-otf,
# fonts-urw-base35 and fonts-unifont (CID-keyed), bare CFF blocks extracted from
# them, and the hand-made fixtures of tests/fixtures/cff.
add_executable(cff_dump ${CMAKE_SOURCE_DIR}/tests/tools/cff_dump.cpp)
target_compile_options(cff_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(cff_dump PRIVATE ombrel_core)

file(GLOB cff_otf_fonts /usr/share/fonts/opentype/freefont/*.otf
     /usr/share/fonts/opentype/urw-base35/*.otf)
file(GLOB cff_fixture_fonts ${CMAKE_SOURCE_DIR}/tests/fixtures/cff/*.cff
     ${CMAKE_SOURCE_DIR}/tests/fixtures/cff/*.otf)
if(cff_otf_fonts)
  add_test(NAME cff.crosscheck.opentype
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cff/check_cff.py
            $<TARGET_FILE:cff_dump> ${cff_otf_fonts})
else()
  message(WARNING "fonts-freefont-otf is not installed: the CFF cross-check is left out")
endif()
if(EXISTS /usr/share/fonts/opentype/unifont/unifont.otf)
  add_test(NAME cff.crosscheck.cid
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cff/check_cff.py
            $<TARGET_FILE:cff_dump> /usr/share/fonts/opentype/unifont/unifont.otf)
endif()
if(cff_fixture_fonts)
  add_test(NAME cff.crosscheck.fixtures
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cff/check_cff.py
            $<TARGET_FILE:cff_dump> ${cff_fixture_fonts})
endif()
# Scaled, unhinted: the exact model of the scaling over the fixtures and the URW
# fonts, at two sizes.
file(GLOB cff_urw_fonts /usr/share/fonts/opentype/urw-base35/*.otf)
foreach(ppem 13 37)
  add_test(NAME cff.crosscheck.scaled.${ppem}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cff/check_cff.py
            $<TARGET_FILE:cff_dump> --ppem ${ppem} ${cff_fixture_fonts} ${cff_urw_fonts})
endforeach()
