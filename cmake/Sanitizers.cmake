# One switch turns on AddressSanitizer and UndefinedBehaviorSanitizer for every target,
# with undefined behaviour treated as a hard failure.
if(QVORN_SANITIZE)
  set(QVORN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${QVORN_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow analysis gives false positives under the sanitizers' instrumentation.
  add_compile_options(-Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds)
endif()
