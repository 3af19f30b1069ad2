# Compiles a one-line file that includes a header against the layer order, with the command the
# build uses for a real source of the library (its flags and its include root, read from
# compile_commands.json), and passes only when that include is what fails.  The same command
# must first compile the file with a header the library may include, so that the failure cannot
# come from the command itself.
#
#   cmake -DCOMMANDS=<compile_commands.json> -DSOURCE_DIR=<top of the tree> -DWORK=<directory>
#         -DLIKE=<source of the library, under the top> -DALLOWED=<header under src/>
#         -DFORBIDDEN=<header under src/> -P include_probe.cmake

foreach(variable COMMANDS SOURCE_DIR WORK LIKE ALLOWED FORBIDDEN)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "include_probe.cmake needs -D${variable}=...")
  endif()
endforeach()
foreach(header ${ALLOWED} ${FORBIDDEN})
  if(NOT EXISTS ${SOURCE_DIR}/src/${header})
    message(FATAL_ERROR "src/${header} does not exist: the probe would prove nothing")
  endif()
endforeach()

file(READ ${COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(like ${SOURCE_DIR}/${LIKE})
foreach(index RANGE ${last})
  string(JSON file GET "${commands}" ${index} file)
  if(file STREQUAL like)
    string(JSON command GET "${commands}" ${index} command)
    string(JSON directory GET "${commands}" ${index} directory)
    break()
  endif()
endforeach()
if(NOT DEFINED command)
  message(FATAL_ERROR "${COMMANDS} has no command for ${like}")
endif()
separate_arguments(arguments UNIX_COMMAND "${command}")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# compile(<header> <result> <output>): the library's command on a file that includes <header>.
function(compile header result output)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(probe ${WORK}/${name}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  set(probe_arguments)
  set(after_o FALSE)
  foreach(argument ${arguments})
    if(after_o)
      set(argument ${WORK}/${name}.o)
      set(after_o FALSE)
    elseif(argument STREQUAL "-o")
      set(after_o TRUE)
    elseif(argument STREQUAL like)
      set(argument ${probe})
    endif()
    list(APPEND probe_arguments ${argument})
  endforeach()
  execute_process(COMMAND ${probe_arguments} WORKING_DIRECTORY ${directory}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(probe_name ${name} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

compile(${ALLOWED} code output)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "The command of ${LIKE} does not compile an include of ${ALLOWED}, which "
                      "it may use:\n${output}")
endif()

compile(${FORBIDDEN} code output)
if(code EQUAL 0)
  message(FATAL_ERROR "${LIKE}'s library builds with an include of ${FORBIDDEN}, against the "
                      "layer order")
endif()
# On the probe's one line, g++: "<header>: No such file or directory"; clang++: "'<header>' file
# not found".
string(REPLACE "." "\\." header ${FORBIDDEN})
set(pattern "${probe_name}\\.cpp:1:[0-9]+: fatal error: ")
string(APPEND pattern "(${header}: No such file or directory|'${header}' file not found)")
if(NOT output MATCHES "${pattern}")
  message(FATAL_ERROR "The include of ${FORBIDDEN} failed, but not for want of the header:\n"
                      "${output}")
endif()
message(STATUS "${LIKE}'s library cannot include ${FORBIDDEN}")
