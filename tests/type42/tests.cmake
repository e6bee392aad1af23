# Type 42 fonts made at configure time by tests/fixtures/make_type42_fixtures.py
# (ttftotype42 output for DejaVu and Liberation fonts, our own forms, malformed
# fonts), read by tests/type42/driver_test.cpp from ${CMAKE_BINARY_DIR}/type42;
# check_type42.py compares the assembled sfnt data with the sfnts strings.
set(type42_dir ${CMAKE_BINARY_DIR}/type42)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/tests/fixtures/make_type42_fixtures.py)
execute_process(
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/fixtures/make_type42_fixtures.py ${type42_dir}
  RESULT_VARIABLE type42_result OUTPUT_QUIET ERROR_VARIABLE type42_errors)
if(type42_result)
  message(WARNING "Type 42 fixtures not made (is lcdf-typetools installed?): ${type42_errors}")
endif()

set(dejavu /usr/share/fonts/truetype/dejavu)
set(liberation /usr/share/fonts/truetype/liberation)
add_test(NAME type42.sfnts_assembly
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/type42/check_type42.py
          $<TARGET_FILE:cid_type42_dump> ${type42_dir}
          ${type42_dir}/DejaVuSans.t42=${dejavu}/DejaVuSans.ttf
          ${type42_dir}/DejaVuSansMono-Bold.t42=${dejavu}/DejaVuSansMono-Bold.ttf
          ${type42_dir}/LiberationSerif-Italic.t42=${liberation}/LiberationSerif-Italic.ttf
          ${type42_dir}/shuffled.t42=${liberation}/LiberationSans-Regular.ttf
          ${type42_dir}/split.t42=${liberation}/LiberationSans-Regular.ttf
          ${type42_dir}/single.t42=${liberation}/LiberationSans-Regular.ttf
          ${type42_dir}/binary.t42=${liberation}/LiberationSans-Regular.ttf
          ${type42_dir}/small.t42=${type42_dir}/small.ttf)
