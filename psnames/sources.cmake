# Sources of psnames/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/glyph_name_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_glyph_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
)
