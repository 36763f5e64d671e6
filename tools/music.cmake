# The music: our own piece written by modgen through the module writer, as data/music/music1.xm and
# music1.mod, with the XM shipped as the game's data/sound/music1.zik.
add_library(module_writer STATIC ${CMAKE_CURRENT_SOURCE_DIR}/module_writer.cpp)
target_link_libraries(module_writer PUBLIC audio)
add_executable(modgen ${CMAKE_CURRENT_SOURCE_DIR}/modgen.cpp)
target_link_libraries(modgen PRIVATE module_writer)

set(ORBIT_MUSIC_DIR ${ORBIT_RUNTIME_DIR}/data/music)
add_custom_command(
  OUTPUT ${ORBIT_MUSIC_DIR}/music1.xm ${ORBIT_MUSIC_DIR}/music1.mod ${ORBIT_RUNTIME_DIR}/data/sound/music1.zik
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBIT_MUSIC_DIR} ${ORBIT_RUNTIME_DIR}/data/sound
  COMMAND modgen ${ORBIT_MUSIC_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${ORBIT_MUSIC_DIR}/music1.xm ${ORBIT_RUNTIME_DIR}/data/sound/music1.zik
  DEPENDS modgen
  COMMENT "Writing the music")
add_custom_target(music_data ALL DEPENDS ${ORBIT_MUSIC_DIR}/music1.xm ${ORBIT_MUSIC_DIR}/music1.mod
                                         ${ORBIT_RUNTIME_DIR}/data/sound/music1.zik)
add_dependencies(test-audio music_data)
target_link_libraries(test-audio PRIVATE module_writer)

# modrender: the tick engines and mixer into a WAV file; modinfo: a module as the game loads it.
add_executable(modrender ${CMAKE_CURRENT_SOURCE_DIR}/modrender.cpp)
target_link_libraries(modrender PRIVATE audio)
add_executable(modinfo ${CMAKE_CURRENT_SOURCE_DIR}/modinfo.cpp)
target_link_libraries(modinfo PRIVATE audio)

# musicplay: the real music path through the sound device for some seconds.
add_executable(musicplay ${CMAKE_CURRENT_SOURCE_DIR}/musicplay.cpp)
target_link_libraries(musicplay PRIVATE audio)

add_test(NAME audio.ModinfoTool COMMAND modinfo ${ORBIT_RUNTIME_DIR}/data/sound/music1.zik)
set_tests_properties(audio.ModinfoTool PROPERTIES LABELS audio PASS_REGULAR_EXPRESSION
  "^kind XM channels 8 length 9 patterns 6 instruments 6 bpm 125 speed 6\n")
add_test(NAME audio.ModrenderTool COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:modrender> --ticks 100 ${ORBIT_RUNTIME_DIR}/data/music/music1.mod $d/out.wav; r=$?; rm -rf $d; exit $r")
set_tests_properties(audio.ModrenderTool PROPERTIES LABELS audio PASS_REGULAR_EXPRESSION "^frames [0-9]+ ticks 10[0-9] ")
add_test(NAME audio.MusicplayToolNull COMMAND musicplay --seconds 1 --null ${ORBIT_RUNTIME_DIR}/data/sound/music1.zik)
set_tests_properties(audio.MusicplayToolNull PROPERTIES LABELS audio PASS_REGULAR_EXPRESSION "first-audio-ms [0-9]+ ")
# A value that is no number or out of range, and an option where a file goes, get the usage: no default
# taken in its place and no WAV written under the option's name.
set(music_mod ${ORBIT_RUNTIME_DIR}/data/music/music1.mod)
add_test(NAME audio.MusicToolsRefuseBadArguments COMMAND sh -c
  "d=$(mktemp -d) && cd $d && r=0 && \
   for args in '--ticks 5 ${music_mod} --help' '--seconds x ${music_mod} o.wav' '--seconds 1e300 ${music_mod} o.wav' \
               '--ticks 5x ${music_mod} o.wav' '--fade x --ticks 5 ${music_mod} o.wav' '--song 1.5 --ticks 5 ${music_mod} o.wav'; do \
     $<TARGET_FILE:modrender> $args 2>/dev/null; test $? -eq 2 || r=1; done; \
   $<TARGET_FILE:musicplay> --seconds x --null ${music_mod} 2>/dev/null; test $? -eq 2 || r=1; \
   $<TARGET_FILE:modinfo> ${music_mod} --pattern 1x >/dev/null 2>&1; test $? -eq 1 || r=1; \
   $<TARGET_FILE:musicplay> --seconds 0.1 --null --capture --help ${music_mod} 2>/dev/null; test $? -eq 2 || r=1; \
   ls -A | grep -q . && r=9; rm -rf $d; exit $r")
set_tests_properties(audio.MusicToolsRefuseBadArguments PROPERTIES LABELS audio
  ENVIRONMENT "SDL_AUDIODRIVER=dummy")

# modcompare: the game's mixer against libxmp and libopenmpt (oracles for tools and tests only).
add_library(module_compare STATIC ${CMAKE_CURRENT_SOURCE_DIR}/module_compare.cpp)
target_link_libraries(module_compare PUBLIC audio xmp openmpt)
add_executable(modcompare ${CMAKE_CURRENT_SOURCE_DIR}/modcompare.cpp)
target_link_libraries(modcompare PRIVATE module_compare)
target_sources(test-audio PRIVATE ${PROJECT_SOURCE_DIR}/audio/tests/compare_test.cpp)
target_link_libraries(test-audio PRIVATE module_compare)

# The modrender tool run as a process by the audio tests.
target_sources(test-audio PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/modrender_test.cpp)
target_compile_definitions(test-audio PRIVATE ORBIT_MODRENDER="$<TARGET_FILE:modrender>")
add_dependencies(test-audio modrender)
