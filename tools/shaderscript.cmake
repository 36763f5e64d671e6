# shaderc: compiles a shader script and prints the effect or ARB text.
add_executable(shaderc ${CMAKE_CURRENT_SOURCE_DIR}/shaderc.cpp)
target_link_libraries(shaderc PRIVATE shaderscript)

add_test(NAME shaderc.builtin COMMAND shaderc --builtin piece)
add_test(NAME shaderc.unknown_builtin COMMAND shaderc --builtin none)
add_test(NAME shaderc.render_state_error COMMAND shaderc ${CMAKE_CURRENT_SOURCE_DIR}/../shaderscript/tests/data/bad_render_state.txt)
add_test(NAME shaderc.folder COMMAND sh -c "$<TARGET_FILE:shaderc> ${CMAKE_CURRENT_SOURCE_DIR} 2>/dev/null; test $? -eq 2")
set_tests_properties(shaderc.builtin shaderc.unknown_builtin shaderc.render_state_error shaderc.folder
  PROPERTIES LABELS shaderscript)
set_tests_properties(shaderc.unknown_builtin shaderc.render_state_error PROPERTIES WILL_FAIL TRUE)
