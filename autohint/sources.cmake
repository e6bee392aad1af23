# Sources of autohint/, compiled into every deliverable's core; only the legacy
# level defines what they hold (the "autohinter" module).
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hinter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outline.cpp
)
