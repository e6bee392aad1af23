# Sources of autofit/, compiled into the cores of the 64-bit deliverables.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/glyph_hints.cpp
)
