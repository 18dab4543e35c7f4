# Installs the build into a fresh prefix and checks that the executable and every tool land in
# bin/. Run with -DBUILD=<build dir> -DPREFIX=<scratch prefix> -DPROGRAMS=<names separated by ;>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(p ${PROGRAMS})
  if(NOT EXISTS "${PREFIX}/bin/${p}")
    message(FATAL_ERROR "bin/${p} was not installed")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
