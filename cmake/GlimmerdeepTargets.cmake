# The system's libraries and programs. Each declaration also enters the
# layering manifest (build/.../layering_manifest.cmake): which files belong to
# which library or program and what it links, read by cmake/check_layering.cmake.
#
# gd_library(NAME [OBJECT] [TEST_ONLY] FOLDERS part... [EXCLUDE part...] [LINKS lib...])
#   A static library from every .cpp of its parts; a library of templates only
#   becomes an interface library, OBJECT makes an object library (its objects
#   go into every program linking it). A part is a folder relative to the
#   calling CMakeLists.txt, or a file pattern without extension in one
#   ("io/net*"); its .cpp and .h files belong to the library. LINKS are the
#   libraries it links, ours (all of them below it) and the system's.
#   TEST_ONLY marks a library for tests: nothing of the product may link it.
#
# gd_program(NAME SOURCES file... [LINKS lib...])
#   A program in bin/ from its sources.

# The .cpp and .h files of the parts, absolute.
function(gd_part_files out)
  set(files)
  foreach(part IN LISTS ARGN)
    get_filename_component(pattern ${CMAKE_CURRENT_SOURCE_DIR}/${part} ABSOLUTE)
    if(IS_DIRECTORY ${pattern})
      string(APPEND pattern /*)
    endif()
    file(GLOB found CONFIGURE_DEPENDS ${pattern}.cpp ${pattern}.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Enters a library or program and its files (absolute) into the manifest.
function(gd_layer_unit name files test_only)
  set(relative)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${file})
    list(APPEND relative ${path})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY GD_LAYER_UNITS ${name})
  set_property(GLOBAL PROPERTY GD_LAYER_${name}_FILES ${relative})
  if(test_only)
    set_property(GLOBAL APPEND PROPERTY GD_LAYER_TEST_ONLY ${name})
  endif()
endfunction()

function(gd_library name)
  cmake_parse_arguments(ARG "OBJECT;TEST_ONLY" "" "FOLDERS;EXCLUDE;LINKS" ${ARGN})
  if(NOT ARG_FOLDERS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gd_library(${name}): expected FOLDERS part... [EXCLUDE part...] [LINKS lib...]")
  endif()
  gd_part_files(files ${ARG_FOLDERS})
  gd_part_files(excluded ${ARG_EXCLUDE})
  if(excluded)
    list(REMOVE_ITEM files ${excluded})
  endif()
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(ARG_OBJECT)
    add_library(${name} OBJECT ${sources})
    set(scope PUBLIC)
  elseif(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_LINKS})
  gd_layer_unit(${name} "${files}" "${ARG_TEST_ONLY}")
  if(NOT ARG_OBJECT AND NOT ARG_TEST_ONLY)
    set_property(GLOBAL APPEND PROPERTY GD_LIBRARIES ${name})
  endif()
endfunction()

function(gd_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  gd_layer_unit(${name} "${ARG_SOURCES}" "")
endfunction()

# Every product static library, for executables that take the whole system.
function(gd_link_all target)
  get_property(libs GLOBAL PROPERTY GD_LIBRARIES)
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# Written once every directory has declared its libraries and linked them, so
# that links added after a declaration count too; rewritten only when it changes.
function(gd_write_layer_manifest)
  get_property(units GLOBAL PROPERTY GD_LAYER_UNITS)
  get_property(test_only GLOBAL PROPERTY GD_LAYER_TEST_ONLY)
  set(text "# Written by cmake/GlimmerdeepTargets.cmake: the files and links of every library and program.\n")
  string(APPEND text "set(GD_LAYER_UNITS \"${units}\")\n" "set(GD_LAYER_TEST_ONLY \"${test_only}\")\n")
  foreach(unit IN LISTS units)
    get_property(files GLOBAL PROPERTY GD_LAYER_${unit}_FILES)
    get_target_property(type ${unit} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${unit} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${unit} LINK_LIBRARIES)
    endif()
    if(NOT links)
      set(links)
    endif()
    string(APPEND text "set(GD_LAYER_${unit}_FILES \"${files}\")\n" "set(GD_LAYER_${unit}_LINKS \"${links}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layering_manifest.cmake CONTENT "${text}" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL gd_write_layer_manifest)
