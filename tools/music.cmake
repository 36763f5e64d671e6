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
