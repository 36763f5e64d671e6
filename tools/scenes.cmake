# Our piece sets as scene files and our board themes as pictures, generated into
# build/runtime/data/themes/, and scenedump, which prints what a scene file holds.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)

# zlib packs the scene files and libpng writes the pictures here; the game reads both with its own decoders.
add_library(piece_sets STATIC ${CMAKE_CURRENT_SOURCE_DIR}/piece_sets.cpp)
target_link_libraries(piece_sets PUBLIC ZLIB::ZLIB)
add_library(theme_pictures STATIC ${CMAKE_CURRENT_SOURCE_DIR}/theme_pictures.cpp)
target_link_libraries(theme_pictures PUBLIC PNG::PNG)

add_executable(scenegen ${CMAKE_CURRENT_SOURCE_DIR}/scenegen.cpp)
target_link_libraries(scenegen PRIVATE piece_sets)
set(ORBIT_THEME_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/data/themes.txt)
add_executable(themegen ${CMAKE_CURRENT_SOURCE_DIR}/themegen.cpp)
target_link_libraries(themegen PRIVATE theme_pictures)
target_compile_definitions(themegen PRIVATE ORBIT_THEME_MANIFEST="${ORBIT_THEME_MANIFEST}")
add_executable(scenedump ${CMAKE_CURRENT_SOURCE_DIR}/scenedump.cpp)
target_link_libraries(scenedump PRIVATE engine)

set(ORBIT_PIECE_SETS_DIR ${ORBIT_RUNTIME_DIR}/data/themes/misc)
set(ORBIT_PIECE_SETS)
foreach(set classic_high classic_low modern_high modern_low)
  list(APPEND ORBIT_PIECE_SETS ${ORBIT_PIECE_SETS_DIR}/${set}.scn)
endforeach()
add_custom_command(
  OUTPUT ${ORBIT_PIECE_SETS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBIT_PIECE_SETS_DIR}
  COMMAND scenegen ${ORBIT_PIECE_SETS_DIR}
  DEPENDS scenegen
  COMMENT "Building the piece sets")
set(ORBIT_THEMES_STAMP ${CMAKE_CURRENT_BINARY_DIR}/themes.stamp)
add_custom_command(
  OUTPUT ${ORBIT_THEMES_STAMP}
  COMMAND themegen ${ORBIT_RUNTIME_DIR} ${ORBIT_THEME_MANIFEST}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORBIT_THEMES_STAMP}
  DEPENDS themegen ${ORBIT_THEME_MANIFEST}
  COMMENT "Painting the board themes")
add_custom_target(theme_content ALL DEPENDS ${ORBIT_PIECE_SETS} ${ORBIT_THEMES_STAMP})

# Read-back tests of the generated content with the game's own readers.
add_executable(test-content ${CMAKE_CURRENT_SOURCE_DIR}/tests/content_test.cpp)
target_link_libraries(test-content PRIVATE piece_sets theme_pictures engine GTest::gtest_main)
set_target_properties(test-content PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_compile_definitions(test-content PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}"
                           ORBIT_THEME_MANIFEST="${ORBIT_THEME_MANIFEST}")
add_dependencies(test-content theme_content)
gtest_discover_tests(test-content WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 120
                     PROPERTIES LABELS tools)

# scenedump on a generated set, with --chunks and --mesh, and its failures.
add_test(NAME scenedump-piece-set COMMAND scenedump --chunks --mesh roi ${ORBIT_PIECE_SETS_DIR}/classic_low.scn)
set_tests_properties(scenedump-piece-set PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION
  "^file [^\n]* block1 [0-9]+/[0-9]+ block2 [0-9]+/[0-9]+ stream [0-9]+\nchunk 0 HDR_ 24\n(chunk [0-9]+ [A-Z_]+ [0-9]+\n)*chunk [0-9]+ ENDF 0\nmaterial 0 id 0 tex -1 tex2 -1 amb 0.2 0.2 0.2 dif 0.8 0.8 0.8 spe 0.3 0.3 0.3\n(node [0-9] id [1-6] name [a-z]+ parent -1 flags 0x0 mesh [0-9]+ [0-9]+ keys 0 frames 0 morph 0\n)+bounds roi min [^\n]* radius [0-9.]+\n$")
add_test(NAME scenedump-damaged-file COMMAND sh -c
  "f=$(mktemp) && head -c 300 ${ORBIT_PIECE_SETS_DIR}/classic_low.scn > $f && \
   $<TARGET_FILE:scenedump> $f 2>&1 >/dev/null | grep -q \"^scenedump: $f: block 2 .*\"; r=$?; \
   $<TARGET_FILE:scenedump> $f.none 2>&1 | grep -q \"^scenedump: $f.none: cannot open the file\" || r=1; \
   $<TARGET_FILE:scenedump> $f >/dev/null 2>&1 && r=1; rm -f $f; exit $r")
add_test(NAME scenegen-rejects-unwritable-folder COMMAND scenegen ${CMAKE_CURRENT_BINARY_DIR}/no-such-folder)
set_tests_properties(scenegen-rejects-unwritable-folder PROPERTIES WILL_FAIL TRUE)
# themegen: an option where a folder or the manifest goes gets the usage and writes nothing; a folder given
# as the manifest is no manifest.
add_test(NAME themegen-refuses-bad-arguments COMMAND sh -c
  "d=$(mktemp -d) && cd $d && mkdir m && $<TARGET_FILE:themegen> --help 2>/dev/null; a=$?; \
   $<TARGET_FILE:themegen> out --help 2>/dev/null; b=$?; $<TARGET_FILE:themegen> out m 2>/dev/null; c=$?; \
   ls -A | grep -qvx m && a=9; rm -rf $d; test $a -eq 1 && test $b -eq 1 && test $c -eq 1")
set_tests_properties(scenedump-damaged-file scenegen-rejects-unwritable-folder themegen-refuses-bad-arguments
  PROPERTIES LABELS tools)
