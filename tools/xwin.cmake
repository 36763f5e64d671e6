# xwin: finds, pictures and destroys a program's X window, for the scenarios that play the programs under Xvfb.
find_package(X11)
if(X11_FOUND)
  add_executable(xwin ${CMAKE_CURRENT_SOURCE_DIR}/xwin.cpp)
  target_link_libraries(xwin PRIVATE png_writer X11::X11)
endif()

# Both programs played as a person plays them, in a real X window under Xvfb (game/tests/xwindow). Not
# in the sanitizer build, where Mesa's software driver trips the sanitizers.
if(X11_FOUND AND NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize")
  foreach(program game-d3d9 game-d3d8)
    if(TARGET ${program})
      add_test(NAME e2e-xwindow-${program}
        COMMAND bash ${PROJECT_SOURCE_DIR}/game/tests/xwindow/play_as_a_player.sh ${program}
                $<TARGET_FILE_DIR:${program}> ${ORBIT_RUNTIME_DIR} ${CMAKE_BINARY_DIR}/e2e-xwindow)
      # One at a time: each drives its game with the pointer and the keyboard at a person's pace.
      set_tests_properties(e2e-xwindow-${program} PROPERTIES LABELS game TIMEOUT 400 RESOURCE_LOCK xwindow)
    endif()
  endforeach()
endif()
