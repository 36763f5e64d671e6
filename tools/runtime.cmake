# The runtime folder the programs start in: build/runtime. Generators add their outputs to it.
set(ORBIT_TAHOMA_TTF /usr/share/wine/fonts/tahoma.ttf)
set(ORBIT_ARIAL_TTF /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf)

add_custom_command(
  OUTPUT ${ORBIT_RUNTIME_DIR}/fonts/tahoma.ttf ${ORBIT_RUNTIME_DIR}/fonts/arial.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBIT_RUNTIME_DIR}/fonts
  COMMAND ${CMAKE_COMMAND} -E copy ${ORBIT_TAHOMA_TTF} ${ORBIT_RUNTIME_DIR}/fonts/tahoma.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${ORBIT_ARIAL_TTF} ${ORBIT_RUNTIME_DIR}/fonts/arial.ttf
  DEPENDS ${ORBIT_TAHOMA_TTF} ${ORBIT_ARIAL_TTF}
  COMMENT "Laying out the runtime fonts")
add_custom_target(runtime_fonts ALL DEPENDS ${ORBIT_RUNTIME_DIR}/fonts/tahoma.ttf ${ORBIT_RUNTIME_DIR}/fonts/arial.ttf)
