# The manual page korvel(1) and the tool's bash completion, written by
# korvel_reference from the command table and the README, so that they say
# what the tool and the README say. Native builds only: the program must run
# on the build machine.
if(CMAKE_CROSSCOMPILING OR NOT TARGET korvel_reference)
  return()
endif()

set(completion ${CMAKE_BINARY_DIR}/completion/korvel)
add_custom_command(
  OUTPUT ${completion}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completion
  COMMAND korvel_reference bash-completion ${completion}
  DEPENDS korvel_reference
  COMMENT "Making the bash completion of korvel"
  VERBATIM)
add_custom_target(korvel_completion ALL DEPENDS ${completion})
install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(NOT KORVEL_MAN_PAGE)
  return()
endif()
find_program(KORVEL_GZIP gzip)
if(NOT KORVEL_GZIP)
  message(FATAL_ERROR "the manual page needs gzip; install it or configure with "
                      "-DKORVEL_MAN_PAGE=OFF")
endif()
set(man_page ${CMAKE_BINARY_DIR}/man/korvel.1)
set(readme ${CMAKE_SOURCE_DIR}/README.md)
add_custom_command(
  OUTPUT ${man_page}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND korvel_reference man ${readme} ${PROJECT_VERSION} ${man_page}
  # -n: no time stamp, so that the same sources make the same file.
  COMMAND ${KORVEL_GZIP} -9 -n -f ${man_page}
  DEPENDS korvel_reference ${readme}
  COMMENT "Making the korvel(1) manual page"
  VERBATIM)
add_custom_target(korvel_man_page ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
