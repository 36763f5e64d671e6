# Tests written once for both renderers, compiled into each renderer's test executable against that
# renderer's interface header and its tests/interface/renderer_test_device.h.
set(render_shared_tests
  ${CMAKE_CURRENT_LIST_DIR}/screenshot_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_manager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_object_test.cpp
)
