# Sources of flat/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ombrel_sm_area.cpp
)
