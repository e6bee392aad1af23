# Sources of psaux/, compiled into every deliverable's core.
list(APPEND OMBREL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/afm_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/character_maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charstring_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conversions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eexec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table.cpp
)
