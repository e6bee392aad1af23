# Sources of pshinter/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fitting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder.cpp
)
