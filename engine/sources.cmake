# Sources of engine/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bounding_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/character_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/face.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixed_point.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_queries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_slot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_allocator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_glyph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sfnt_queries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/size.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stroker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/synthesis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigonometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validator.cpp
)
