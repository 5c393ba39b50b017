# cmake -DCHECK=<check_layering.cmake> -P expect_breaches.cmake
# Runs the layering check on this folder's small system: it has to fail and
# report exactly these breaches, none of the allowed includes.
cmake_minimum_required(VERSION 3.20)
set(expected
  "low/low.cpp includes loose/loose.h, which belongs to no library"
  "low/reaches_up.h includes mid/mid.h of mid, which low does not link"
  "mid/mid.cpp includes top/top.h of top, which mid does not link"
  "top links fake, which is for tests only"
  "ring_a links a library that links it back"
  "ring_b links a library that links it back"
  "fake/both.h belongs to both fake and ring_a")

execute_process(
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_LIST_DIR}/manifest.cmake -DROOT=${CMAKE_CURRENT_LIST_DIR} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a system that breaks the layering")
endif()
foreach(breach IN LISTS expected)
  string(FIND "${output}" "${breach}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "not reported: ${breach}")
  endif()
endforeach()
list(LENGTH expected count)
string(FIND "${output}" "breaches of the library layering: ${count}\n" found)
if(found EQUAL -1)
  message(FATAL_ERROR "more or fewer breaches than the ${count} expected")
endif()
