# Sources of pcf/, compiled into every deliverable's core; only the current
# level's build has their contents.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tables.cpp
)
