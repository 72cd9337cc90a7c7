# Runs a fuzz target for exactly RUNS inputs from a fixed seed (the test cmake/Fuzz.cmake makes):
#   cmake -DPROGRAM=<target> -DWORK=<folder> -DRUNS=n -DMAX_LEN=n [-DSEEDS=<folder>] [-DNOTE=<file>] -P FuzzRun.cmake
# First the target only starts, so that its writers put their seeds into the run's seeds folder;
# then it fuzzes from those seeds and the files of SEEDS, each set in sorted order, into an empty
# corpus. Named so, the seeds come in the same order on every file system (a folder's listing does
# not), and libFuzzer, with no clock to stop it, no corpus to reload, the same addresses and the
# same environment, tries the same inputs in the same order on every machine. The run's log is
# WORK/run.log; WORK/summary.txt has its counts and a digest of its trace (every new input, without
# speeds), alike for alike runs; the corpus and any finding's input end in WORK too.
cmake_minimum_required(VERSION 3.25)
foreach(name PROGRAM WORK RUNS MAX_LEN)
  if(NOT ${name})
    message(FATAL_ERROR "FuzzRun: ${name} is not set")
  endif()
endforeach()
get_filename_component(target "${PROGRAM}" NAME)

# Addresses must not steer the run: libFuzzer's mutations from the values its compare tracing
# records (-use_cmp) take in heap addresses, which differ from run to run, so they are off; and
# the target runs with address randomisation off where the system lets a process turn it off.
set(fixed "")
execute_process(COMMAND setarch -R true RESULT_VARIABLE no_setarch OUTPUT_QUIET ERROR_QUIET)
if(no_setarch EQUAL 0)
  set(fixed setarch -R)
endif()

# The run takes place in a folder of its own whose name has the same length on every machine
# (under /tmp, whatever TMPDIR says), its working folder: the program, the seeds, the corpus and
# the findings are all named inside it. Those names reach what the target runs: libFuzzer keeps
# them on the heap, so their lengths move the addresses the target's allocations get (which a hash
# of pointers turns into paths through the code); the platform's file calls join the working
# folder to relative names, component by component; and the Toolbox looks for files in the
# program's own folder too, which is why the program is a hard link or a copy there (the system
# names a program by the path it was started from), not a symbolic link. Where the build folder
# lies must change none of it.
execute_process(COMMAND mktemp -d /tmp/tidewake-fuzz-run-XXXXXXXX RESULT_VARIABLE not_made
                OUTPUT_VARIABLE run OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE output)
if(NOT not_made EQUAL 0)
  message(FATAL_ERROR "${target}: no folder for its run (${not_made}): ${output}")
endif()
# While the run lasts, NOTE names its folder: a run killed at its time limit cannot remove it, and
# cmake/FuzzRunClean.cmake removes what the notes name once the runs are over.
if(NOTE)
  file(WRITE "${NOTE}" "${run}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}" "${run}/seeds" "${run}/corpus" "${run}/committed")
file(CREATE_LINK "${PROGRAM}" "${run}/${target}" COPY_ON_ERROR)
set(program "${run}/${target}")

# Brings the run's corpus and findings to WORK, removes the run's folder and, given a message,
# fails with it.
function(fuzz_end)
  file(GLOB kept LIST_DIRECTORIES true "${run}/corpus" "${run}/seeds" "${run}/crash-*" "${run}/leak-*"
       "${run}/timeout-*" "${run}/oom-*" "${run}/slow-unit-*")
  if(kept)
    file(COPY ${kept} DESTINATION "${WORK}")
  endif()
  file(REMOVE_RECURSE "${run}")
  if(NOTE)
    file(REMOVE "${NOTE}")
  endif()
  if(ARGC GREATER 0)
    message(FATAL_ERROR "${ARGV0}")
  endif()
endfunction()

# The target runs in an environment of its own, the same on every machine but for the sanitizers'
# options and the home folder: the size of the environment moves the stack, and libFuzzer counts
# how deep an input takes the stack as coverage. A filler variable brings the program's arguments
# and environment together to a whole number of pages, so that neither the suppressions' path nor
# the home folder's move it either. Mesa, where a target draws, renders on the calling thread and
# compiles its shaders afresh: its threads' allocations and a shared cache would decide things too.
# Sets `command` to run ARGS so.
find_program(env_program env REQUIRED)
function(fuzz_command)
  set(environment "PATH=/usr/local/bin:/usr/bin:/bin" "LC_ALL=C" "HOME=$ENV{HOME}"
      "SDL_VIDEODRIVER=offscreen" "SDL_AUDIODRIVER=dummy" "LIBGL_ALWAYS_SOFTWARE=1"
      "LP_NUM_THREADS=0" "MESA_SHADER_CACHE_DISABLE=true"
      "ASAN_OPTIONS=${asan_options}" "UBSAN_OPTIONS=$ENV{UBSAN_OPTIONS}" "LSAN_OPTIONS=$ENV{LSAN_OPTIONS}"
      "TIDEWAKE_FUZZ_SEEDS=${run}/seeds")
  # What the kernel copies onto the stack: each argument and variable with its NUL, and the
  # program's name once more.
  set(size 0)
  foreach(text "${program}" "${program}" ${ARGN} ${environment})
    string(LENGTH "${text}" length)
    math(EXPR size "${size} + ${length} + 1")
  endforeach()
  set(filler "TIDEWAKE_FUZZ_FILLER=")
  string(LENGTH "${filler}" length)
  math(EXPR missing "(8192 - (${size} + ${length} + 1) % 4096) % 4096")
  string(REPEAT "." ${missing} dots)
  set(command "${env_program}" -i ${environment} "${filler}${dots}" ${fixed} "${program}" ${ARGN} PARENT_SCOPE)
endfunction()

# libFuzzer calls LLVMFuzzerInitialize before it reads its flags: -help=1 stops it right after.
# What the start leaves to the system libraries is not a finding: the leak check waits for the run.
# tests/fuzz_seeds.h writes the seeds into TIDEWAKE_FUZZ_SEEDS rather than the first folder named.
set(asan_options "$ENV{ASAN_OPTIONS}:detect_leaks=0")
fuzz_command(-help=1)
execute_process(COMMAND ${command} WORKING_DIRECTORY "${run}" RESULT_VARIABLE started OUTPUT_QUIET
                ERROR_VARIABLE output)
if(NOT started EQUAL 0)
  fuzz_end("${target} did not start (${started}):\n${output}")
endif()

file(GLOB_RECURSE written LIST_DIRECTORIES false "${run}/seeds/*")
list(SORT written)
# The committed seeds are read from copies in the run's folder, under their names in SEEDS.
set(committed "")
if(SEEDS)
  file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE "${SEEDS}" "${SEEDS}/*")
  list(SORT names)
  foreach(name ${names})
    get_filename_component(folder "${run}/committed/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${SEEDS}/${name}" "${run}/committed/${name}")
    list(APPEND committed "${run}/committed/${name}")
  endforeach()
endif()
set(inputs ${written} ${committed})
set(seed_flag "")
if(inputs)
  if(inputs MATCHES ",")
    fuzz_end("${target}: a seed's path has a comma, which libFuzzer's list cannot hold")
  endif()
  list(JOIN inputs "," joined)
  file(WRITE "${run}/seeds.txt" "${joined}")
  set(seed_flag "-seed_inputs=@${run}/seeds.txt")
endif()
list(LENGTH inputs seed_count)

# Whether libFuzzer runs an input a second time for its leak check hangs on whether the input
# allocated more than it freed, counted over every thread. So no thread of libFuzzer's may start
# while inputs run: its memory limit (2048 MB) is kept by the sanitizer's own watcher instead,
# which starts before the program does and allocates nothing on the heap, and its limit on a
# single allocation stays as it was. Nor may the clock give freed memory back to the allocator
# (libFuzzer's purge, once a second without its limit): that would move the addresses later
# allocations get.
set(asan_options "$ENV{ASAN_OPTIONS}:hard_rss_limit_mb=2048")
fuzz_command(-runs=${RUNS} -seed=1 -rss_limit_mb=0 -malloc_limit_mb=2048 -purge_allocator_interval=-1 -max_len=${MAX_LEN} -timeout=20 -reload=0 -use_cmp=0 -print_final_stats=1
             -artifact_prefix=${run}/ ${seed_flag} "${run}/corpus")
execute_process(COMMAND ${command} WORKING_DIRECTORY "${run}" RESULT_VARIABLE result
                OUTPUT_FILE "${WORK}/run.log" ERROR_FILE "${WORK}/run.log")
file(READ "${WORK}/run.log" log)
if(NOT result EQUAL 0)
  fuzz_end("${target} failed (${result}) after its seeds (${seed_count}); what the log names in ${run} is now in ${WORK}:\n${log}")
endif()
fuzz_end()

# The trace: libFuzzer's lines for each new or reduced input, without the speed and memory that
# differ from run to run (and without its pulses, which a clock times).
file(STRINGS "${WORK}/run.log" trace REGEX "^#[0-9]+\t(INITED|NEW|REDUCE|DONE)")
list(TRANSFORM trace REPLACE " exec/s: [0-9]+ rss: [0-9]+Mb" "")
string(MD5 digest "${trace}")
if(NOT log MATCHES "#([0-9]+)\tDONE +cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)/")
  message(FATAL_ERROR "${target}: no final line in its log:\n${log}")
endif()
set(summary "${target}: ${CMAKE_MATCH_1} inputs from ${seed_count} seeds, cov ${CMAKE_MATCH_2} ft ${CMAKE_MATCH_3} corpus ${CMAKE_MATCH_4}, trace ${digest}")
if(NOT fixed)
  string(APPEND summary " (addresses randomised: the trace may differ)")
endif()
file(WRITE "${WORK}/summary.txt" "${summary}\n")
message("${summary}")
