# xwin: finds, pictures and destroys a program's X window, for the scenarios that play the programs under Xvfb.
find_package(X11)
if(X11_FOUND)
  add_executable(xwin ${CMAKE_CURRENT_SOURCE_DIR}/xwin.cpp)
  target_link_libraries(xwin PRIVATE png_writer X11::X11)
endif()
