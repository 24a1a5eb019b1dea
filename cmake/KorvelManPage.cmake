# The manual page korvel(1), made from the tool's --help and --version by
# help2man, so that it says what the tool says. Native builds only: the tool
# must run on the build machine.
option(KORVEL_MAN_PAGE "Make and install the korvel(1) manual page (needs help2man)" ON)
if(NOT KORVEL_MAN_PAGE OR CMAKE_CROSSCOMPILING OR NOT TARGET korvel)
  return()
endif()
find_program(KORVEL_HELP2MAN help2man)
find_program(KORVEL_GZIP gzip)
if(NOT KORVEL_HELP2MAN OR NOT KORVEL_GZIP)
  message(FATAL_ERROR "the manual page needs help2man and gzip; install them "
                      "or configure with -DKORVEL_MAN_PAGE=OFF")
endif()

set(man_page ${CMAKE_BINARY_DIR}/man/korvel.1)
# lint's codes, as `korvel help lint` lists them.
set(lint_codes ${CMAKE_BINARY_DIR}/man/lint-codes.h2m)
add_custom_command(
  OUTPUT ${man_page}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -DKORVEL=$<TARGET_FILE:korvel> -DOUTPUT=${lint_codes}
          -P ${CMAKE_CURRENT_LIST_DIR}/lint_codes_man.cmake
  COMMAND ${KORVEL_HELP2MAN} --no-info --no-discard-stderr --section=1 --include=${lint_codes}
          "--name=check a KORVEL plug-in and its settings as the mail-scanning host loads them"
          --output=${man_page} $<TARGET_FILE:korvel>
  # -n: no time stamp, so that the same tool makes the same file.
  COMMAND ${KORVEL_GZIP} -9 -n -f ${man_page}
  DEPENDS korvel KORVEL ${CMAKE_CURRENT_LIST_DIR}/lint_codes_man.cmake
  COMMENT "Making the korvel(1) manual page"
  VERBATIM)
add_custom_target(korvel_man_page ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
