# Sources of cache/. The glyph cache exists only at the older level (libombrel,
# libombrel_kz): every file is compiled out of the other cores (OMBREL_LEVEL_OLDER).
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cache_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/character_map_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_caches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recent_list.cpp
)
