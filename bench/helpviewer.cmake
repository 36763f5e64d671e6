# The help viewer's page parser against libxml2's HTML parser on the same page: build/bin/bench-helpviewer.
find_package(LibXml2 REQUIRED)
orbit_bench(helpviewer ${CMAKE_CURRENT_SOURCE_DIR}/helpviewer_bench.cpp LIBS helpviewer LibXml2::LibXml2)
target_compile_definitions(bench-helpviewer PRIVATE
  ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}" ORBIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
