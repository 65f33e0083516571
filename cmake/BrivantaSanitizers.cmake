# BRIVANTA_SANITIZE: a list of sanitizers every target of the build is compiled and linked
# with (the `asan` preset sets "address;undefined"). Empty: none.
set(BRIVANTA_SANITIZE "" CACHE STRING "Sanitizers for the whole build, e.g. address;undefined")

if(BRIVANTA_SANITIZE)
  list(JOIN BRIVANTA_SANITIZE "," _brivanta_sanitizers)
  # Frame pointers keep the reports' stacks whole at -O1. Undefined behaviour stays recoverable
  # in the code: libubsan reads its suppression file only for recoverable checks (one that
  # cannot recover ends the process even when suppressed, silently). Every finding that is not
  # suppressed still stops the test that hit it, as scripts/test sets halt_on_error=1, so none
  # scrolls past in a passing run's output. Memory errors never recover (GCC's default).
  add_compile_options(-fsanitize=${_brivanta_sanitizers} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_brivanta_sanitizers})
endif()
