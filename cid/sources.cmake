# Sources of cid/. The driver exists at the current and the legacy level: every
# file is compiled out of the older cores (OMBREL_LEVEL_OLDER).
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_loading.cpp
)
