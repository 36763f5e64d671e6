# Code written against the renderer interface, compiled into each renderer against that renderer's own
# headers: each source includes "renderer_interface.h", found in the renderer's interface/ folder.
set(render_shared_sources
  ${CMAKE_CURRENT_LIST_DIR}/lightmap_atlas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lightmapped_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/planar_shadows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_geometry_writers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_manager.cpp
  # Written against the renderer interface, with the few device calls that differ in form made through
  # the program's interface/renderer_device.h.
  ${CMAKE_CURRENT_LIST_DIR}/batch2d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw2d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/effect_parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/environment_effect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_geometry_buffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_ops.cpp
)

# A renderer library NAME from the calling folder: the shared sources above, the built-in effects' texts
# from its effects/ folder (built into an object library NAME_effect_texts of their own, which other
# targets may link) and its interface/ folder. The caller adds its own sources and the device libraries
# it draws through.
function(orbit_renderer_library name)
  orbit_embed_effects(effect_texts ${CMAKE_CURRENT_SOURCE_DIR}/effects)
  add_library(${name}_effect_texts OBJECT ${effect_texts})
  add_library(${name} STATIC ${render_shared_sources} $<TARGET_OBJECTS:${name}_effect_texts>)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/interface)
  target_link_libraries(${name} PUBLIC render_common engine shaderscript)
endfunction()
