# One static library per source folder: gd_<folder>, built from every .cpp in it.
# A folder that holds only templates becomes an interface library.
function(gd_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target gd_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    # The libraries call each other both ways (text <-> exceptions <-> converters):
    # repeat the cycle often enough on the link line for every executable.
    set_property(TARGET ${target} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${target} ${scope} gd_${dep})
  endforeach()
  if(ARG_SYSTEM_LIBS)
    target_link_libraries(${target} ${scope} ${ARG_SYSTEM_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY GD_LIBRARIES ${target})
endfunction()

# Every library that exists, for executables that take the whole system.
function(gd_link_all target)
  get_property(libs GLOBAL PROPERTY GD_LIBRARIES)
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()
