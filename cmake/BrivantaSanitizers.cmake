# BRIVANTA_SANITIZE: a list of sanitizers every target of the build is compiled and linked
# with (the `asan` preset sets "address;undefined"). Empty: none.
set(BRIVANTA_SANITIZE "" CACHE STRING "Sanitizers for the whole build, e.g. address;undefined")

if(BRIVANTA_SANITIZE)
  list(JOIN BRIVANTA_SANITIZE "," _brivanta_sanitizers)
  # Frame pointers keep the reports' stacks whole at -O1; every undefined behaviour found stops
  # the test that hit it, so none scrolls past in a passing run's output.
  add_compile_options(-fsanitize=${_brivanta_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_brivanta_sanitizers})
endif()
