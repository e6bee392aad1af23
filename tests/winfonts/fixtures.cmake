# The valid fixtures of tests/fixtures/make_winfonts_fixtures.py, cross-checked in
# every tree that has the "winfonts" driver.
set(OMBREL_WINFONTS_VALID_FIXTURES
    ${CMAKE_SOURCE_DIR}/tests/fixtures/winfonts/v2.fnt
    ${CMAKE_SOURCE_DIR}/tests/fixtures/winfonts/v3.fnt
    ${CMAKE_SOURCE_DIR}/tests/fixtures/winfonts/bold_italic.fnt
    ${CMAKE_SOURCE_DIR}/tests/fixtures/winfonts/glyph_at_end.fnt
    ${CMAKE_SOURCE_DIR}/tests/fixtures/winfonts/three.fon
    ${CMAKE_SOURCE_DIR}/tests/fixtures/winfonts/two.dll)
