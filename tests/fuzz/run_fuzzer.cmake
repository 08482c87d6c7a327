# Runs one fuzzer as a ctest test; registered by tarvelin_add_fuzzer.
#   cmake -DFUZZER=exe -DWORK=dir -DSEEDS=dir [-DREGRESSIONS=dir] [-DOPTIONS=-a=1|-b=2] -P run_fuzzer.cmake
#
# Every seed and every regression case is replayed first; a crash, a leak or
# a broken property in any of them fails the test. Then the fuzzer runs: by
# default for 10 seconds from a scratch corpus made afresh each time, so the
# smoke run costs the same on every machine; with TARVELIN_FUZZ_SECONDS set
# in the environment it runs that long and keeps its corpus in WORK/corpus
# for the next run. An input that fails is written to WORK as crash-…,
# leak-… or timeout-…; the whole output is kept in WORK/fuzz.log.
if(DEFINED ENV{TARVELIN_FUZZ_SECONDS})
    set(seconds $ENV{TARVELIN_FUZZ_SECONDS})
    set(corpus ${WORK}/corpus)
    set(runs -1)
else()
    set(seconds 10)
    set(corpus ${WORK}/scratch)
    file(REMOVE_RECURSE ${corpus})
    set(runs 1000000)
endif()
file(MAKE_DIRECTORY ${corpus})

set(corpora ${corpus} ${SEEDS})
if(DEFINED REGRESSIONS AND IS_DIRECTORY ${REGRESSIONS})
    list(APPEND corpora ${REGRESSIONS})
endif()
string(REPLACE "|" ";" options "${OPTIONS}")

execute_process(
    COMMAND ${FUZZER} -max_total_time=${seconds} -runs=${runs} -print_final_stats=1 -artifact_prefix=${WORK}/
            ${options} ${corpora}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE result)
file(WRITE ${WORK}/fuzz.log "${output}")
message(NOTICE "${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the failing input is in ${WORK}")
endif()
