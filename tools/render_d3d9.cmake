# render-sample: one frame of a small hand-built scene through the whole renderer, saved as TGA.
if(TARGET platform_gl)
  add_executable(render-sample ${CMAKE_CURRENT_SOURCE_DIR}/render_sample.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/render_sample_scene.cpp)
  target_link_libraries(render-sample PRIVATE render_d3d9 platform_gl)
endif()
