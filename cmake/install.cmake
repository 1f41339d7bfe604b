# What cmake --install puts under the prefix, and the Debian package cpack -G DEB makes of it:
#   bin/orvo-run, bin/orvo-workbench               the programs
#   share/orvo/vag.dat                             the wagon catalogue, found from bin/
#   share/doc/orvo/README.md, share/doc/orvo/docs  the README with its pictures and notes
#   share/man/man1/orvo-run.1                      made from orvo-run --help (help2man)
#   share/bash-completion/completions/orvo-run     made from orvo-run --help
#   share/applications/orvo-workbench.desktop      the window's desktop entry
#   share/orvo/installed                           says that the programs in bin/ are installed
# An installed program keeps its working folders and event log in ~/.local/state/orvo
# ($XDG_STATE_HOME/orvo), also where it could write its own folder (root and /usr/bin); a
# program of a build tree keeps them beside itself.

install(TARGETS orvo-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/vag.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/orvo)
# The marker lives in the install only: a build tree has no share/orvo/installed above its bin/.
set(ORVO_INSTALLED_MARKER ${CMAKE_BINARY_DIR}/install-marker/installed)
file(WRITE ${ORVO_INSTALLED_MARKER}
     "The ORVO programs in ${CMAKE_INSTALL_BINDIR}/ of this install keep their working folders and\n"
     "event log in $XDG_STATE_HOME/orvo (~/.local/state/orvo), not beside themselves.\n")
install(FILES ${ORVO_INSTALLED_MARKER} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvo)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET orvo-workbench)
  install(TARGETS orvo-workbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/data/orvo-workbench.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# The man page and the completion follow the options as the built program prints them.
set(ORVO_COMPLETION ${CMAKE_BINARY_DIR}/share/orvo-run.bash-completion)
add_custom_command(OUTPUT ${ORVO_COMPLETION}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/lib/make-completion $<TARGET_FILE:orvo-run> > ${ORVO_COMPLETION}
  DEPENDS orvo-run ${CMAKE_SOURCE_DIR}/scripts/lib/make-completion VERBATIM)
set(ORVO_DOCUMENTS ${ORVO_COMPLETION})
install(FILES ${ORVO_COMPLETION} RENAME orvo-run
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_program(ORVO_HELP2MAN help2man)
if(ORVO_HELP2MAN)
  set(ORVO_MAN_PAGE ${CMAKE_BINARY_DIR}/share/orvo-run.1)
  # help2man reads the program through a wrapper of its name that gives the usage, wrapped over
  # several lines, as one synopsis line a form.
  set(ORVO_MAN_HELP ${CMAKE_BINARY_DIR}/man-help/orvo-run)
  file(GENERATE OUTPUT ${ORVO_MAN_HELP} CONTENT
       "#!/bin/sh\nexec '${CMAKE_SOURCE_DIR}/scripts/lib/help-for-man' '$<TARGET_FILE:orvo-run>' \"$@\"\n")
  add_custom_command(OUTPUT ${ORVO_MAN_PAGE}
    COMMAND chmod +x ${ORVO_MAN_HELP}
    COMMAND ${ORVO_HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
            "--name=runs the ORVO recognition chain on virtual trains without windows"
            --output=${ORVO_MAN_PAGE} ${ORVO_MAN_HELP}
    DEPENDS orvo-run ${CMAKE_SOURCE_DIR}/scripts/lib/help-for-man VERBATIM)
  list(APPEND ORVO_DOCUMENTS ${ORVO_MAN_PAGE})
  install(FILES ${ORVO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man page orvo-run.1")
endif()
add_custom_target(orvo_documents ALL DEPENDS ${ORVO_DOCUMENTS})

set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR "ORVO workbench developers")
set(CPACK_PACKAGE_CONTACT "ORVO workbench developers <orvo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Algorithms workbench of a thermal-imaging diagnostic station for railway running gear")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The shared libraries' packages (Qt, Cairo, libpng, libtiff, ...) found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the linked libraries: the window needs Qt's platform plugins (only recommended by Qt's
# own package), and the heat maps name their font.
if(TARGET orvo-workbench)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, slurm-client")
include(CPack)

add_test(NAME install.ReadOnlyPrefix
         COMMAND ${CMAKE_SOURCE_DIR}/tests/install/installed-runner-test ${CMAKE_BINARY_DIR})
set_tests_properties(install.ReadOnlyPrefix PROPERTIES LABELS install TIMEOUT 300)
