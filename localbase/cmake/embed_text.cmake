# Writes INPUT into OUTPUT as a C++ string constant NAME, so the server carries the SQL it
# was built with instead of looking for files next to itself.
file(READ "${INPUT}" _text)
string(FIND "${_text}" ")embedded\"" _clash)
if(NOT _clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )embedded\"")
endif()
file(WRITE "${OUTPUT}.new" "#pragma once\ninline constexpr char ${NAME}[] = R\"embedded(${_text})embedded\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
