# Warnings every korvel target is built with. The core must stay warning-free.
function(korvel_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                             -Wno-missing-field-initializers)
  endif()
  # clang has no "local" variant of -Wshadow (its plain form also flags
  # members shadowed by constructor parameters, a habit here).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
endfunction()
