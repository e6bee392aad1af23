# The sample host's images checked against fontTools' layout of the same text.
if(TARGET ombrel-render OR EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  foreach(font DejaVuSans LiberationSerif-Regular)
    if(font STREQUAL "DejaVuSans")
      set(path /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
    else()
      set(path /usr/share/fonts/truetype/liberation/${font}.ttf)
    endif()
    add_test(NAME raster.render_tool.${font}
      COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/raster/check_render.py
              $<TARGET_FILE:ombrel-render> ${path})
  endforeach()
endif()
