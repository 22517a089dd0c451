# Writes OUTPUT: the help2man include file INCLUDE followed by a SUBCOMMANDS
# section with the help of each of SUBCOMMANDS (","-separated), as
# "CLI help NAME" prints it at 80 columns.
#   cmake -DCLI=... -DINCLUDE=... -DOUTPUT=... -DSUBCOMMANDS=list,convert -P SubcommandHelp.cmake
string(REPLACE "," ";" SUBCOMMANDS "${SUBCOMMANDS}")
file(READ "${INCLUDE}" text)
string(APPEND text "\n[SUBCOMMANDS]\n")
foreach(name IN LISTS SUBCOMMANDS)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env COLUMNS=80 NO_COLOR=1 "${CLI}" help ${name}
                  OUTPUT_VARIABLE help RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CLI} help ${name} failed: ${result}")
  endif()
  # The program as the user calls it, not the built file.
  string(REPLACE "${CLI}" "brisolt-cli" help "${help}")
  # Roff: backslashes written as such, no line taken for a request, dashes as
  # the minus signs of options.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS \"brisolt\\-cli ${name}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
