# Code written against the renderer interface, compiled into each renderer against that renderer's own
# headers: each source includes "renderer_interface.h", found in the renderer's interface/ folder.
set(render_shared_sources
  ${CMAKE_CURRENT_LIST_DIR}/lightmap_atlas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lightmapped_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_geometry_writers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_manager.cpp
)
