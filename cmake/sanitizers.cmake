# KORVEL_SANITIZE=ON builds everything with ASan and UBSan; failures abort.
# KORVEL_SANITIZE_THREAD=ON builds everything with ThreadSanitizer, for the
# extension loaded into an interpreter built with it (`make test-tsan`). A
# shared module takes the runtime from that interpreter, so the compiler must be
# the one the interpreter was built with.
if(KORVEL_SANITIZE AND KORVEL_SANITIZE_THREAD)
  message(FATAL_ERROR "KORVEL_SANITIZE and KORVEL_SANITIZE_THREAD cannot be combined")
endif()
if(KORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KORVEL_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
