# Sources of type1/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_loading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_char_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_kerning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_keywords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metrics_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/multiple_masters.cpp
)
