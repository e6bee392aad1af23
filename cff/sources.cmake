# Sources of cff/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/charset_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charstrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dict_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_loading.cpp
)
