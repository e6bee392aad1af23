# Sources of cid/. The driver exists only at the current level: every file is
# compiled out of the older cores (OMBREL_LEVEL_CURRENT).
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_loading.cpp
)
