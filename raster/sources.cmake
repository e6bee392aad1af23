# Sources of raster/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/anti_aliased_converter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mono_converter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderers.cpp
)
