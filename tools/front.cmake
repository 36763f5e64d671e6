# The front end's text data and its developer tools.
#   uigen text OUT UI_TEXTS THEMES   title file, folder and help INI files, interface script
#   pack --zzz|--zzw IN OUT          a text in the game's packed forms (fixtures)
#   frontcheck script|options|title  the front end's files as the game reads them
find_package(ZLIB REQUIRED)

add_library(packed_writer STATIC ${CMAKE_CURRENT_SOURCE_DIR}/packed_writer.cpp)
target_link_libraries(packed_writer PUBLIC ZLIB::ZLIB)

add_executable(pack ${CMAKE_CURRENT_SOURCE_DIR}/pack.cpp)
target_link_libraries(pack PRIVATE packed_writer)

find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
add_library(png_writer STATIC ${CMAKE_CURRENT_SOURCE_DIR}/png_writer.cpp)
target_link_libraries(png_writer PUBLIC PNG::PNG)

add_executable(uigen ${CMAKE_CURRENT_SOURCE_DIR}/uigen.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui_images.cpp)
target_link_libraries(uigen PRIVATE chess shared_state png_writer theme_pictures Freetype::Freetype)

# fontgen TTF OUT: the interface font strip, cut and packed as the game does before it is written.
add_executable(fontgen ${CMAKE_CURRENT_SOURCE_DIR}/fontgen.cpp)
target_link_libraries(fontgen PRIVATE game_front png_writer Freetype::Freetype)

add_executable(frontcheck ${CMAKE_CURRENT_SOURCE_DIR}/frontcheck.cpp)
target_link_libraries(frontcheck PRIVATE game_front)

set(ORBIT_UI_TEXTS ${CMAKE_CURRENT_SOURCE_DIR}/data/ui_texts.txt)
set(ORBIT_THEMES_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/data/themes.txt)
set(ORBIT_UI_TEXT_FILES
  ${ORBIT_RUNTIME_DIR}/data/txt/nameofgame.ini
  ${ORBIT_RUNTIME_DIR}/data/txt/html.ini
  ${ORBIT_RUNTIME_DIR}/data/txt/script.txt
  ${ORBIT_RUNTIME_DIR}/repertoire.ini)
add_custom_command(
  OUTPUT ${ORBIT_UI_TEXT_FILES}
  COMMAND uigen text ${ORBIT_RUNTIME_DIR} ${ORBIT_UI_TEXTS} ${ORBIT_THEMES_MANIFEST}
  DEPENDS uigen ${ORBIT_UI_TEXTS} ${ORBIT_THEMES_MANIFEST}
  COMMENT "Writing the interface texts")
add_custom_target(ui_texts ALL DEPENDS ${ORBIT_UI_TEXT_FILES})
add_dependencies(test-game ui_texts)

# The interface pictures, all ours: drawn by uigen, the font strip rendered by fontgen from DejaVu Sans.
set(ORBIT_DEJAVU_TTF /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(ORBIT_UI_PICTURES ${ORBIT_RUNTIME_DIR}/data/gfx/mouse0.png ${ORBIT_RUNTIME_DIR}/data/gfx/page1.png
  ${ORBIT_RUNTIME_DIR}/data/perso/perso06.png ${ORBIT_RUNTIME_DIR}/data/logo/thunder.png)
add_custom_command(
  OUTPUT ${ORBIT_UI_PICTURES}
  COMMAND uigen images ${ORBIT_RUNTIME_DIR} ${ORBIT_DEJAVU_TTF}
  DEPENDS uigen ${ORBIT_DEJAVU_TTF}
  COMMENT "Drawing the interface pictures")
add_custom_command(
  OUTPUT ${ORBIT_RUNTIME_DIR}/data/gfx/font.png
  COMMAND fontgen ${ORBIT_DEJAVU_TTF} ${ORBIT_RUNTIME_DIR}/data/gfx/font.png
  DEPENDS fontgen ${ORBIT_DEJAVU_TTF}
  COMMENT "Rendering the interface font")
add_custom_target(ui_pictures ALL DEPENDS ${ORBIT_UI_PICTURES} ${ORBIT_RUNTIME_DIR}/data/gfx/font.png)
add_dependencies(test-game ui_pictures)

add_test(NAME frontcheck-title-plain COMMAND frontcheck title ${ORBIT_RUNTIME_DIR}/data/txt/nameofgame.ini)
set_tests_properties(frontcheck-title-plain PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "^title \"Orbit Chess 3D\"\n$")
add_test(NAME frontcheck-title-packed COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:pack> --zzw ${ORBIT_RUNTIME_DIR}/data/txt/nameofgame.ini $d/t && \
   $<TARGET_FILE:frontcheck> title $d/t; r=$?; rm -rf $d; exit $r")
set_tests_properties(frontcheck-title-packed PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "^title \"Orbit Chess 3D\"\n$")
add_test(NAME frontcheck-script-shipped COMMAND frontcheck script ${ORBIT_RUNTIME_DIR}/data/txt/script.txt)
set_tests_properties(frontcheck-script-shipped PROPERTIES LABELS tools
  PASS_REGULAR_EXPRESSION "PRESENTATION PAGE1 \"data/gfx/page1\"\n.*THEME 1 DIR \"marble\" NAME \"Marble\".*MENUS JOUER \"Play\"\n.*MENUS PLAYERPWD \"Password\"\nthemes 4\n$")
# Every theme the shipped script names has its pictures and piece sets in the runtime folder.
add_test(NAME frontcheck-script-themes-exist
  COMMAND frontcheck script ${ORBIT_RUNTIME_DIR}/data/txt/script.txt --check ${ORBIT_RUNTIME_DIR})
set_tests_properties(frontcheck-script-themes-exist PROPERTIES LABELS tools)
add_test(NAME frontcheck-options-refuses-short-file COMMAND sh -c
  "f=$(mktemp) && printf 'short' > $f && $<TARGET_FILE:frontcheck> options $f 2>&1; r=$?; rm -f $f; test $r -eq 1")
set_tests_properties(frontcheck-options-refuses-short-file PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "5 bytes, not 28")
add_test(NAME uigen-refuses-unknown-entry COMMAND sh -c
  "d=$(mktemp -d) && cp ${ORBIT_UI_TEXTS} $d/t && echo 'NOSUCH=x' >> $d/t && \
   $<TARGET_FILE:uigen> text $d $d/t ${ORBIT_THEMES_MANIFEST} 2>&1; r=$?; rm -rf $d; test $r -eq 2")
set_tests_properties(uigen-refuses-unknown-entry PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "no interface entry is named NOSUCH")

add_test(NAME frontcheck-font-generated COMMAND frontcheck font ${ORBIT_RUNTIME_DIR}/data/gfx/font.png)
set_tests_properties(frontcheck-font-generated PROPERTIES LABELS tools
  PASS_REGULAR_EXPRESSION "^glyph 33 '!' x=2 .*glyph 233 '\\?' .*\npages 2 height 24 glyphs 223\n$")
add_test(NAME frontcheck-font-refuses-short-strip COMMAND sh -c
  "$<TARGET_FILE:frontcheck> font ${ORBIT_RUNTIME_DIR}/data/gfx/font.png --list \"$(printf '%0300d' 0)\" 2>&1; test $? -eq 1")
set_tests_properties(frontcheck-font-refuses-short-strip PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "strip has 223 glyphs for 300 characters")
add_test(NAME fontgen-refuses-missing-font COMMAND sh -c "$<TARGET_FILE:fontgen> /nonexistent.ttf /tmp/none.png 2>&1; test $? -eq 1")
set_tests_properties(fontgen-refuses-missing-font PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "cannot be read")

# A folder given as an input file is refused with the tool's message, and an option where uigen's output
# folder goes gets the usage; nothing is written in either case.
add_test(NAME front-tools-refuse-folders-and-options COMMAND sh -c
  "d=$(mktemp -d) && cd $d && mkdir in && $<TARGET_FILE:frontcheck> options in 2>/dev/null; a=$?; \
   $<TARGET_FILE:pack> --zzz in out 2>/dev/null; b=$?; $<TARGET_FILE:uigen> images --help none.ttf 2>/dev/null; c=$?; \
   $<TARGET_FILE:pack> --zzz ${ORBIT_RUNTIME_DIR}/data/txt/html.ini --help 2>/dev/null; e=$?; \
   $<TARGET_FILE:fontgen> ${ORBIT_DEJAVU_TTF} --help 2>/dev/null; f=$?; \
   ls -A | grep -qvx in && a=9; rm -rf $d; test $a -eq 1 && test $b -eq 1 && test $c -eq 2 && test $e -eq 2 && test $f -eq 2")
set_tests_properties(front-tools-refuse-folders-and-options PROPERTIES LABELS tools)
