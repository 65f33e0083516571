# Compiles includes_client.cpp with the include path and definitions of one application layer
# (FLAGS_FILE, written at generation time from the layer's target) and checks the outcome:
# EXPECT "compiles", or "refused": the compiler stops because it cannot find the client's header.
include("${FLAGS_FILE}")
set(_args -std=c++20 -fPIC -fsyntax-only)
foreach(_dir IN LISTS LAYER_INCLUDES)
  list(APPEND _args "-I${_dir}")
endforeach()
foreach(_def IN LISTS LAYER_DEFINES)
  list(APPEND _args "-D${_def}")
endforeach()
execute_process(COMMAND "${CXX}" ${_args} "${PROBE}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "compiles")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${LAYER}: a file including the backend client should compile here:\n${out}${err}")
  endif()
elseif(EXPECT STREQUAL "refused")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${LAYER}: a file including the backend client compiled; the client must not be on "
                        "this layer's include path")
  endif()
  if(NOT err MATCHES "supabase/client\\.h: No such file or directory")
    message(FATAL_ERROR "${LAYER}: the probe failed, but not for want of the client's header:\n${out}${err}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be compiles or refused")
endif()
message(STATUS "${LAYER}: ${EXPECT}")
