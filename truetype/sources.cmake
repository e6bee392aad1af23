# Sources of truetype/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_programs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_loading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_programs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interpreter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interpreter_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interpreter_points.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interpreter_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_charmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sizes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_budget.cpp
)
