# scene-render: the board scene drawn headless through the GL backend, saved as TGA, with its pass log.
add_executable(scene-render ${CMAKE_CURRENT_SOURCE_DIR}/scene_render.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
target_link_libraries(scene-render PRIVATE board_scene scene_call_log game_front chess platform_gl)
target_compile_definitions(scene-render PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
add_dependencies(scene-render theme_content)

add_test(NAME scene-render-draws-start-position COMMAND sh -c
  "f=$(mktemp) && $<TARGET_FILE:scene-render> --size 320x240 $f && test $(wc -c < $f) -eq 230418; r=$?; rm -f $f; exit $r")
add_test(NAME scene-render-prints-pass-log COMMAND sh -c
  "f=$(mktemp) && $<TARGET_FILE:scene-render> --size 320x240 --set glow,shadows,bump,reflections,env --calls $f > $f.log && grep -q '^target RT3$' $f.log && grep -q '^frame 320x240 theme 0 draws [0-9]* targets [0-9]* ms ' $f.log; r=$?; rm -f $f $f.log; exit $r")
add_test(NAME scene-render-says-a-snapped-size COMMAND sh -c
  "f=$(mktemp) && $<TARGET_FILE:scene-render> --size 1000x700 $f 2>&1 >/dev/null | grep -q 'no 1000x700 mode; drawing at 800x600'; r=$?; rm -f $f; exit $r")
add_test(NAME scene-render-refuses-bad-arguments COMMAND scene-render --size 12 out.tga)
set_tests_properties(scene-render-refuses-bad-arguments PROPERTIES WILL_FAIL TRUE)
# Every theme's white pieces read far lighter than its black ones: at least twice as light in the top view
# with the options' defaults, and 1.6 times in the opening view with shadows and mirror images off.
add_test(NAME scene-render-tells-the-sides-apart
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/sides_apart.sh $<TARGET_FILE:scene-render>)
set_tests_properties(scene-render-draws-start-position scene-render-prints-pass-log scene-render-says-a-snapped-size
  scene-render-refuses-bad-arguments scene-render-tells-the-sides-apart PROPERTIES
  LABELS tools ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# With the options' defaults every theme draws White's pieces light and Black's dark, in the opening view and
# both top views, through both programs' renderers.
set(ORBIT_SCENE_RENDERERS $<TARGET_FILE:scene-render>)
if(ORBIT_SECOND_FRONT_END)
  list(APPEND ORBIT_SCENE_RENDERERS $<TARGET_FILE:scene-render-d3d8>)
endif()
add_test(NAME scene-render-draws-white-light-and-black-dark
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/sides_light_and_dark.sh ${ORBIT_SCENE_RENDERERS})
set_tests_properties(scene-render-draws-white-light-and-black-dark PROPERTIES
  LABELS tools ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

if(ORBIT_SECOND_FRONT_END)
  # scene-render-d3d8: the same scene through the second program's renderer. The start position drawn by
  # both programs must agree within a small tolerance.
  add_executable(scene-render-d3d8 ${CMAKE_CURRENT_SOURCE_DIR}/scene_render.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
  target_link_libraries(scene-render-d3d8 PRIVATE board_scene_d3d8 scene_call_log_d3d8 game_front chess platform_gl)
  target_compile_definitions(scene-render-d3d8 PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}"
                             SCENE_RENDER_NAME="scene-render-d3d8")
  add_dependencies(scene-render-d3d8 theme_content)
  add_test(NAME scene-render-d3d8-matches-scene-render COMMAND sh -c
    "d=$(mktemp -d) && s='--size 320x240 --set glow,full,bump,reflections,env' && $<TARGET_FILE:scene-render> $s $d/a.tga \
     && $<TARGET_FILE:scene-render-d3d8> $s $d/b.tga && $<TARGET_FILE:tga-compare> $d/a.tga $d/b.tga --tolerance 8 --max-fraction 0.01; \
     r=$?; rm -rf $d; exit $r")
  # With the options' defaults, planar shadows included.
  add_test(NAME scene-render-d3d8-matches-scene-render-defaults COMMAND sh -c
    "d=$(mktemp -d) && $<TARGET_FILE:scene-render> --size 320x240 $d/a.tga && $<TARGET_FILE:scene-render-d3d8> --size 320x240 $d/b.tga \
     && $<TARGET_FILE:tga-compare> $d/a.tga $d/b.tga --tolerance 8 --max-fraction 0.01; r=$?; rm -rf $d; exit $r")
  set_tests_properties(scene-render-d3d8-matches-scene-render scene-render-d3d8-matches-scene-render-defaults PROPERTIES
    LABELS tools ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endif()
