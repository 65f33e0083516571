# Compiles the host's Windows-only files with MinGW and links them with a small driver,
# so that their Windows API use is checked on a machine without Windows.
file(MAKE_DIRECTORY "${OUT_DIR}")
set(_flags -std=c++20 -Wall -Wextra -Werror -O0 "-I${SOURCE_DIR}/runner")
set(_objects)
foreach(src runner/platform/platform_win32.cpp runner/command_line.cpp tests/host/windows_driver.cpp)
  get_filename_component(_name "${src}" NAME_WE)
  set(_obj "${OUT_DIR}/${_name}.o")
  execute_process(COMMAND "${CXX}" ${_flags} -c "${SOURCE_DIR}/${src}" -o "${_obj}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling ${src} for Windows failed:\n${out}${err}")
  endif()
  list(APPEND _objects "${_obj}")
endforeach()
# The executable's resources: icon 101, version information and manifest.
string(REGEX REPLACE "g\\+\\+$" "windres" _windres "${CXX}")
execute_process(COMMAND "${_windres}" -I "${SOURCE_DIR}/runner/resources" "${SOURCE_DIR}/runner/resources/brivanta.rc"
                        -O coff -o "${OUT_DIR}/brivanta_rc.o"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compiling the Windows resources failed:\n${out}${err}")
endif()
list(APPEND _objects "${OUT_DIR}/brivanta_rc.o")
execute_process(COMMAND "${CXX}" -static ${_objects} -o "${OUT_DIR}/platform_driver.exe"
                        -ldwmapi -lole32 -ladvapi32
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "linking the Windows platform driver failed:\n${out}${err}")
endif()
message(STATUS "Windows platform layer built: ${OUT_DIR}/platform_driver.exe")
