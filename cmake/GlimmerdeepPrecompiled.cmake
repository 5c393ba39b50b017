# Precompiled headers that several targets share.
#
# gd_precompile_headers(TARGET header...)
#   TARGET precompiles the headers and takes them first in every source.
# gd_reuse_headers(TARGET FROM)
#   TARGET takes FROM's precompiled headers instead; both must be compiled
#   with the same options, or the compiler refuses (clang) or ignores (gcc) them.
#
# ccache caches a source that takes precompiled headers only with the
# sloppiness scripts/setup.sh sets and, under clang, headers made without time
# stamps: its build trees write them afresh.

function(gd_precompiled_for_ccache target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

function(gd_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  gd_precompiled_for_ccache(${target})
endfunction()

function(gd_reuse_headers target from)
  target_precompile_headers(${target} REUSE_FROM ${from})
  gd_precompiled_for_ccache(${target})
endfunction()
