# Sources of winfonts/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/executable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fnt_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_loading.cpp
)
