# Sources of sfnt/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bdf_properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmap_32bit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmap_variations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embedded_bitmaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/face_loading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixed_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kerning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_bitmaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacy_cmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/naming_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/post_glyph_names.cpp
)
