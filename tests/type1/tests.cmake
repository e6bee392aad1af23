# The "type1" driver against fontTools over fonts-urw-base35: font info, private
# dictionary, encoding, every glyph's unscaled outline and advance, and the AFM
# kerning pairs, in the binary-eexec PFA form (.t1, with its .afm) and the PFB form.
add_executable(type1_dump ${CMAKE_SOURCE_DIR}/tests/tools/type1_dump.cpp)
target_compile_options(type1_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(type1_dump PRIVATE ombrel_core)

file(GLOB type1_pfa_fonts /usr/share/fonts/type1/urw-base35/*.t1)
file(GLOB type1_pfb_fonts /usr/share/fonts/X11/Type1/*.pfb)
if(type1_pfa_fonts)
  add_test(NAME type1.crosscheck.pfa
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/type1/check_type1.py
            $<TARGET_FILE:type1_dump> --afm ${type1_pfa_fonts})
else()
  message(WARNING "fonts-urw-base35 is not installed: the Type 1 cross-check is left out")
endif()
if(type1_pfb_fonts)
  add_test(NAME type1.crosscheck.pfb
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/type1/check_type1.py
            $<TARGET_FILE:type1_dump> ${type1_pfb_fonts})
endif()
