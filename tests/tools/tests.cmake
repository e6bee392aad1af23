# Result hashes: every load and render over many fonts, sizes and modes, hashed per
# group, for before/after comparisons of changes that must keep every result
# (docs/architecture.md, Tests). Built as a host would build it, against the
# ombrel deliverable and against libombrel_kz; CTest only checks that it runs.
foreach(d ombrel libombrel_kz)
  set(target result_hashes)
  set(current 1)
  if(d STREQUAL "libombrel_kz")
    set(target result_hashes_kz)
    set(current 0)
  endif()
  add_executable(${target} ${CMAKE_SOURCE_DIR}/tests/tools/result_hashes.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(${target} PRIVATE OMBREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               OMBREL_HASH_CURRENT_LEVEL=${current})
  target_compile_options(${target} PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(${target} PRIVATE ${d})
  add_test(NAME tools.result_hashes.${d}
    COMMAND ${target} --jobs 2 ${CMAKE_SOURCE_DIR}/tests/fixtures/truetype/hinting.ttf
            ${CMAKE_SOURCE_DIR}/tests/fixtures/sfnt/collection.ttc)
endforeach()
