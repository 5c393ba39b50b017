# cmake -DMANIFEST=<layering_manifest.cmake> -DROOT=<source tree> -P check_layering.cmake
#
# Every target has the whole source tree on its include path, so only this
# check keeps the libraries in layers. It fails when a file of a library or
# program includes a project header of a library that its own does not link,
# directly or through the libraries it links, or a header that belongs to no
# library; when libraries link each other in a ring; and when a product
# library or program links one that is for tests only.
cmake_minimum_required(VERSION 3.20)
include(${MANIFEST})

set(breaches 0)
macro(breach text)
  message("${text}")
  math(EXPR breaches "${breaches} + 1")
endmacro()

foreach(unit IN LISTS GD_LAYER_UNITS)
  foreach(file IN LISTS GD_LAYER_${unit}_FILES)
    if(DEFINED owner_${file})
      breach("${file} belongs to both ${owner_${file}} and ${unit}")
    endif()
    set(owner_${file} ${unit})
  endforeach()
endforeach()

# reachable_<unit>: what the unit links, directly or through others. Libraries
# of the system (BZip2::BZip2 ...) come along; they own no file.
foreach(unit IN LISTS GD_LAYER_UNITS)
  set(reached)
  set(pending ${GD_LAYER_${unit}_LINKS})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST reached)
      list(APPEND reached ${next})
      list(APPEND pending ${GD_LAYER_${next}_LINKS})
    endif()
  endwhile()
  set(reachable_${unit} ${reached})
  if(unit IN_LIST reached)
    breach("${unit} links a library that links it back")
  endif()
  if(NOT unit IN_LIST GD_LAYER_TEST_ONLY)
    foreach(test_only IN LISTS GD_LAYER_TEST_ONLY)
      if(test_only IN_LIST reached)
        breach("${unit} links ${test_only}, which is for tests only")
      endif()
    endforeach()
  endif()
endforeach()

# An include names a project header when it is found as the compiler finds it:
# beside the including file, else from the root of the tree.
foreach(unit IN LISTS GD_LAYER_UNITS)
  foreach(file IN LISTS GD_LAYER_${unit}_FILES)
    get_filename_component(folder ${file} DIRECTORY)
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      cmake_path(APPEND folder ${included} OUTPUT_VARIABLE beside)
      cmake_path(NORMAL_PATH beside)
      if(EXISTS ${ROOT}/${beside} AND NOT beside MATCHES "^\\.\\./")
        set(header ${beside})
      elseif(EXISTS ${ROOT}/${included})
        set(header ${included})
      else()
        continue()
      endif()
      if(NOT DEFINED owner_${header})
        breach("${file} includes ${header}, which belongs to no library")
      elseif(NOT owner_${header} STREQUAL unit AND NOT owner_${header} IN_LIST reachable_${unit})
        breach("${file} includes ${header} of ${owner_${header}}, which ${unit} does not link")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  message(FATAL_ERROR "breaches of the library layering: ${breaches}")
endif()
