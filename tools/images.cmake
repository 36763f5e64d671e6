# imgdump FILE [--raw OUT]: the size and channels of a picture as the engine's readers load it.
if(TARGET engine)
  add_executable(imgdump ${CMAKE_CURRENT_SOURCE_DIR}/imgdump.cpp)
  target_link_libraries(imgdump PRIVATE engine)
endif()
