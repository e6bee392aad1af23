# The "psnames" module against fontTools' glyph list, and its generated tables
# against the published lists they come from.
add_test(NAME psnames.glyph_list_crosscheck
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/psnames/glyph_list_crosscheck.py
          $<TARGET_FILE:postscript_dump>)
add_test(NAME psnames.tables_match_published_lists
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/make_glyph_name_tables.py --check
          ${CMAKE_SOURCE_DIR}/psnames/glyph_name_tables.cpp)
