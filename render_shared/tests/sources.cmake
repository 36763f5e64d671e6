# Tests written once for both renderers, compiled into each renderer's test executable against that
# renderer's interface header and its tests/interface/renderer_test_device.h.
set(render_shared_tests
  ${CMAKE_CURRENT_LIST_DIR}/builtin_effects_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_setup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw2d_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lightmapped_builder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lights_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lost_device_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_geometry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_state_sequence_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_registry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screenshot_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_manager_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_object_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_ops_test.cpp
  # The pixel tests, drawn through the GL backend.
  ${CMAKE_CURRENT_LIST_DIR}/gl_draw2d_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gl_effects_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gl_frame_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gl_scene_test.cpp
  ${PROJECT_SOURCE_DIR}/tools/gl_backend_holder.cpp
  ${PROJECT_SOURCE_DIR}/tools/render_sample_scene.cpp
)
