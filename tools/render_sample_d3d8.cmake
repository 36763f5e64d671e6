# render-sample-d3d8: the sample scene drawn through the older program's renderer; tga-compare checks it
# against render-sample's picture.
add_executable(tga-compare ${CMAKE_CURRENT_SOURCE_DIR}/tga_compare.cpp)

add_executable(render-sample-d3d8 ${CMAKE_CURRENT_SOURCE_DIR}/render_sample.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/render_sample_scene.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
target_compile_definitions(render-sample-d3d8 PRIVATE RENDER_SAMPLE_D3D8)
target_link_libraries(render-sample-d3d8 PRIVATE render_d3d8 platform_gl)

# Both renderers end on the same device and backend: the same scene must come out (nearly) the same.
add_test(NAME render-sample-d3d8-matches-render-sample COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:render-sample> $d/a.tga && $<TARGET_FILE:render-sample-d3d8> $d/b.tga \
   && $<TARGET_FILE:tga-compare> $d/a.tga $d/b.tga --tolerance 8 --max-fraction 0.01; r=$?; rm -rf $d; exit $r")
add_test(NAME tga-compare-refuses-different-sizes COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:render-sample-d3d8> $d/a.tga && head -c 1000 $d/a.tga > $d/b.tga; \
   $<TARGET_FILE:tga-compare> $d/a.tga $d/b.tga; r=$?; rm -rf $d; test $r -eq 2")
add_test(NAME tga-compare-refuses-a-folder COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:tga-compare> $d $d 2>/dev/null; r=$?; rm -rf $d; test $r -eq 2")
set_tests_properties(render-sample-d3d8-matches-render-sample tga-compare-refuses-different-sizes tga-compare-refuses-a-folder PROPERTIES
  LABELS render_d3d8 ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# Each effect family on its own, and all of them: drawn through both programs' built-in effects, the
# same formulas in two effect syntaxes, so within one 16-bit step on at most 1% of the pixels.
foreach(family environment twotexture shadow bump layered)
  add_test(NAME render-sample-d3d8-effects-${family} COMMAND sh -c
    "d=$(mktemp -d) && $<TARGET_FILE:render-sample> --effects=${family} $d/a.tga \
     && $<TARGET_FILE:render-sample-d3d8> --effects=${family} $d/b.tga \
     && $<TARGET_FILE:tga-compare> $d/a.tga $d/b.tga --tolerance 8 --max-fraction 0.01; r=$?; rm -rf $d; exit $r")
  set_tests_properties(render-sample-d3d8-effects-${family} PROPERTIES
    LABELS render_d3d8 ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endforeach()
add_test(NAME render-sample-d3d8-effects-matches-render-sample COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:render-sample> --effects $d/a.tga && $<TARGET_FILE:render-sample-d3d8> --effects $d/b.tga \
   && $<TARGET_FILE:tga-compare> $d/a.tga $d/b.tga --tolerance 8 --max-fraction 0.01; r=$?; rm -rf $d; exit $r")
set_tests_properties(render-sample-d3d8-effects-matches-render-sample PROPERTIES
  LABELS render_d3d8 ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
