# The hardening Debian expects of every package, for the optimised builds (Release, and the
# RelWithDebInfo tree the tests and the package test are built in): fortified libc calls (they
# need optimisation), stack protector and stack-clash probes, control-flow protection, PIE and
# full RELRO. A sanitizer build keeps its own instrumentation instead. None of these changes
# code generation inside the kernels' loops: -ffp-contract=off and the SSE2 baseline stay.
option(SUITE_HARDENING "Harden the optimised builds as Debian packages are" ON)
if(SUITE_HARDENING AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  # PIE, not PIC: the suite links only executables, and -fPIC (which CMake's
  # POSITION_INDEPENDENT_CODE gives static libraries) would let every exported function be
  # interposed, keeping the kernels' helpers from being inlined.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
                      -fstack-clash-protection -fcf-protection -fPIE)
  add_link_options(-pie -Wl,-z,relro,-z,now)
  set(suite_hardened TRUE)
else()
  set(suite_hardened FALSE)
endif()
