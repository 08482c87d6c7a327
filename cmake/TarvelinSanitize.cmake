# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the
# project: the program, the tools and the tests. Included from the top-level
# CMakeLists.txt before any target is defined.
#
# Every finding ends the process with an error, so a test that meets one
# fails: UBSan does not recover, ASan never does. The vptr check is left
# out: it compares dynamic types through their RTTI, and for Qt's classes
# that type information lives in Qt's own uninstrumented libraries, which
# gives false reports on Qt objects.
set(tarvelin_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-sanitize=vptr)
# libstdc++'s own checks (an index out of range in a vector, a bad iterator)
# catch in the same way what the sanitizers cannot see inside a container.
add_compile_options(${tarvelin_sanitize_flags} -fno-omit-frame-pointer -g -O1)
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(${tarvelin_sanitize_flags})

# The sanitizers' run-time settings for ctest, applied by tarvelin_add_test
# and by the fuzzers' smoke tests. Children started by a test (the real
# program, its restart) inherit them through the environment.
set(tarvelin_lsan_suppressions ${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan.supp)
set(TARVELIN_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${tarvelin_lsan_suppressions}:print_suppressions=0")
