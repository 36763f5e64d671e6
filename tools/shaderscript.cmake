# shaderc: compiles a shader script and prints the effect or ARB text.
add_executable(shaderc ${CMAKE_CURRENT_SOURCE_DIR}/shaderc.cpp)
target_link_libraries(shaderc PRIVATE shaderscript)
