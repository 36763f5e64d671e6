# render-sample: one frame of a small hand-built scene through the whole renderer, saved as TGA.
add_executable(render-sample ${CMAKE_CURRENT_SOURCE_DIR}/render_sample.cpp
                             ${CMAKE_CURRENT_SOURCE_DIR}/render_sample_scene.cpp
                             ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
target_link_libraries(render-sample PRIVATE render_d3d9 platform_gl)

# The frame file: an 800 x 600 24-bit TGA (18-byte header, no identification field).
add_test(NAME render-sample-writes-frame COMMAND sh -c
  "f=$(mktemp) && $<TARGET_FILE:render-sample> $f && test $(wc -c < $f) -eq 1440018; r=$?; rm -f $f; exit $r")
add_test(NAME render-sample-writes-effects-frame COMMAND sh -c
  "f=$(mktemp) && $<TARGET_FILE:render-sample> --effects $f && test $(wc -c < $f) -eq 1440018; r=$?; rm -f $f; exit $r")
add_test(NAME render-sample-reports-unwritable-file
  COMMAND render-sample ${CMAKE_CURRENT_BINARY_DIR}/no-such-folder/frame.tga)
set_tests_properties(render-sample-reports-unwritable-file PROPERTIES WILL_FAIL TRUE)
# An option it does not know gets the usage, never a frame written under the option's name.
add_test(NAME render-sample-refuses-unknown-option COMMAND sh -c
  "d=$(mktemp -d) && cd $d && $<TARGET_FILE:render-sample> --help; r=$?; ls -A | grep -q . && r=9; rm -rf $d; test $r -eq 2")
set_tests_properties(render-sample-writes-frame render-sample-writes-effects-frame
  render-sample-reports-unwritable-file render-sample-refuses-unknown-option PROPERTIES
  LABELS tools ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
