# The layering check over the whole tree: includes stay within their layer and below, no source
# re-declares a function that a header declares, and no include closes a cycle between the libraries the
# build files make or reaches a library its own does not link.
add_executable(test-layers ${CMAKE_CURRENT_SOURCE_DIR}/tests/layer_check_test.cpp)
target_link_libraries(test-layers PRIVATE GTest::gtest_main)
set_target_properties(test-layers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_compile_definitions(test-layers PRIVATE ORBIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(test-layers DISCOVERY_TIMEOUT 120 PROPERTIES LABELS tools)
