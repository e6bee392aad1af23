# Sources of legacy/, compiled into every deliverable's core; only the legacy
# level defines (and exports) what they hold.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cache_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_sort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extensions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_caches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lru_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outline_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/set_caches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wrapper_class.cpp
)
