# Every target of the project builds with these warnings. Our own test builds
# (scripts/test.sh) make them errors; a user's plain build never fails on a warning that
# a newer compiler adds.
option(QVORN_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-align -Wimplicit-fallthrough)
if(QVORN_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
