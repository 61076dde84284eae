# Nearly every file parses the same Qt and standard headers, which takes
# longer than compiling the file itself. A target precompiles them once
# (kestrel_precompile_headers) or borrows another target's precompiled set
# when its compile options are the same (kestrel_reuse_precompiled_headers).
# This roughly halves a clean build, which is what CI does.
option(KESTREL_PRECOMPILE_HEADERS "Precompile the common Qt and standard headers" ON)

if(KESTREL_PRECOMPILE_HEADERS AND CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL CCACHE_PROGRAM)
  # ccache caches a compile that uses a precompiled header only when told
  # that the header's time stamps and __DATE__/__TIME__ may be ignored.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
endif()

function(kestrel_precompile_headers target header)
  if(KESTREL_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${header})
  endif()
endfunction()

function(kestrel_reuse_precompiled_headers target from)
  if(KESTREL_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
