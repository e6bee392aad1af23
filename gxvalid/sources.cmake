# Sources of gxvalid/. The module exists only at the current level: every file is
# compiled out of the older cores (OMBREL_LEVEL_CURRENT).
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kerning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metamorphosis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
)
