# Our help pages: written by hand in tools/data/html and copied into build/runtime/html, with the pictures
# that helpimg draws. helpcheck lints the result with the viewer's own parser and layout.
add_executable(helpimg ${CMAKE_CURRENT_SOURCE_DIR}/helpimg.cpp)
target_link_libraries(helpimg PRIVATE png_writer)

file(GLOB ORBIT_HELP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/html/*)
set(ORBIT_HELP_DIR ${ORBIT_RUNTIME_DIR}/html)
set(ORBIT_HELP_PICTURES banner.png logo.png king.png queen.png rook.png bishop.png knight.png pawn.png)
list(TRANSFORM ORBIT_HELP_PICTURES PREPEND ${ORBIT_HELP_DIR}/ OUTPUT_VARIABLE ORBIT_HELP_PICTURE_FILES)
set(ORBIT_HELP_COPIES)
foreach(source ${ORBIT_HELP_SOURCES})
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${ORBIT_HELP_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBIT_HELP_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${ORBIT_HELP_DIR}/${name}
    DEPENDS ${source})
  list(APPEND ORBIT_HELP_COPIES ${ORBIT_HELP_DIR}/${name})
endforeach()
add_custom_command(OUTPUT ${ORBIT_HELP_PICTURE_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBIT_HELP_DIR}
  COMMAND helpimg ${ORBIT_HELP_DIR}
  DEPENDS helpimg
  COMMENT "Drawing the help pages' pictures")
add_custom_target(help_pages ALL DEPENDS ${ORBIT_HELP_COPIES} ${ORBIT_HELP_PICTURE_FILES})
# The game's tests hold the pages' interface names against the interface script.
add_dependencies(test-game help_pages)

# An option where the folder goes gets the usage, never pictures written under the option's name.
add_test(NAME helpimg-refuses-an-option COMMAND sh -c
  "d=$(mktemp -d) && cd $d && $<TARGET_FILE:helpimg> --help 2>/dev/null; r=$?; ls -A | grep -q . && r=9; rm -rf $d; test $r -eq 1")
set_tests_properties(helpimg-refuses-an-option PROPERTIES LABELS tools)
