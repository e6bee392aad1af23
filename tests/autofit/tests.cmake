# Cross-check of the auto-fitter's measurements (script bytes, standard widths,
# blue zones, digits) against an independent reading of the fonts' outlines with
# fontTools, on Latin, CJK and Devanagari TrueType fonts of the installed packages.
add_executable(autofit_metrics_dump ${CMAKE_SOURCE_DIR}/tests/tools/autofit_metrics_dump.cpp)
target_compile_options(autofit_metrics_dump PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(autofit_metrics_dump PRIVATE ombrel_core)

set(OMBREL_AUTOFIT_FONTS
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
  /usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf
  /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
  /usr/share/fonts/truetype/freefont/FreeSans.ttf
  /usr/share/fonts/truetype/freefont/FreeSerif.ttf
  /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
  /usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf)
foreach(font ${OMBREL_AUTOFIT_FONTS})
  get_filename_component(name ${font} NAME_WE)
  add_test(NAME autofit.metrics_crosscheck.${name}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/autofit/check_latin_metrics.py
            $<TARGET_FILE:autofit_metrics_dump> ${font})
endforeach()
