# Sources of autofit/, compiled into the cores of the 64-bit deliverables.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cjk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dummy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_hints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/latin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
)
