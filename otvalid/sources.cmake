# Sources of otvalid/. The module exists only at the current level: every file is
# compiled out of the older cores (OMBREL_LEVEL_CURRENT).
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/base_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdef_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpos_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gsub_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jstf_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/math_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
)
