# Developer tools over the engine's decoder: build/bin/inflate and build/bin/unpack.
add_executable(engine-inflate ${CMAKE_CURRENT_SOURCE_DIR}/engine/inflate_tool.cpp)
target_link_libraries(engine-inflate PRIVATE engine)
set_target_properties(engine-inflate PROPERTIES OUTPUT_NAME inflate)

add_executable(engine-unpack ${CMAKE_CURRENT_SOURCE_DIR}/engine/unpack_tool.cpp)
target_link_libraries(engine-unpack PRIVATE engine)
set_target_properties(engine-unpack PROPERTIES OUTPUT_NAME unpack)

# Smoke tests of the two tools on hand-written stored-block streams.
add_test(NAME engine.InflateTool COMMAND sh -c
  "printf '\\001\\003\\000\\374\\377abc' | $<TARGET_FILE:engine-inflate> | grep -qx abc && \
   ! printf '\\007\\000' | $<TARGET_FILE:engine-inflate> 2>/dev/null")
add_test(NAME engine.UnpackTool COMMAND sh -c
  "f=$(mktemp) && printf 'zzz\\000\\003\\000\\000\\000\\010\\000\\000\\000\\001\\003\\000\\374\\377abc' > $f && \
   test \"$($<TARGET_FILE:engine-unpack> $f)\" = abc; r=$?; rm -f $f; exit $r")
set_tests_properties(engine.InflateTool engine.UnpackTool PROPERTIES LABELS engine)
