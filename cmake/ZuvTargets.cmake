# Helpers that turn the folder layout into targets, so that adding a file needs no CMake edit.

# zuv_wrapper(SUBSYSTEM UNIT LIBS...): the unit src/SUBSYSTEM/UNIT.cpp, the one file that wraps an
# outside library, compiled on its own so that only it sees the library's include paths. The
# subsystem's library (declared after this) takes its object file, and the outside library is
# linked into whatever links the subsystem without passing on its include paths.
function(zuv_wrapper subsystem unit)
  set(t zuv_${subsystem}_${unit})
  add_library(${t} OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/${unit}.cpp)
  target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${t} PRIVATE zuv_options ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZUV_WRAPPERS_${subsystem} ${unit})
endfunction()

# zuv_subsystem(NAME DEPS...): a static library of every .cpp in src/NAME. DEPS are the layers
# below that it uses (public: its headers include theirs); outside libraries go through
# zuv_wrapper or are linked PRIVATE afterwards.
function(zuv_subsystem name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
                                           ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.c)
  get_property(wrapped GLOBAL PROPERTY ZUV_WRAPPERS_${name})
  foreach(unit ${wrapped})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${unit}.cpp)
  endforeach()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(zuv_${name} STATIC ${srcs})
  target_include_directories(zuv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(zuv_${name} PUBLIC zuv_options ${ARGN})
  foreach(unit ${wrapped})
    target_link_libraries(zuv_${name} PRIVATE zuv_${name}_${unit})
  endforeach()
endfunction()

# zuv_tests(DIR LIBS...): one GoogleTest executable per tests/DIR/test_*.cpp; the shared test
# helpers of tests/DIR/support/*.cpp are compiled into each of them.
function(zuv_tests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_*.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/support/*.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    add_executable(${n} ${t} ${helpers})
    target_include_directories(${n} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    target_link_libraries(${n} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${n} PRIVATE ZUV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                            ZUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${n} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()
