# What `cmake --install` puts where: the programs in bin/, their manual pages
# in share/man/man1/, the README and the documents in share/doc/fdrecover/.
# The Windows programs (when built) go only into their zip (packaging.cmake),
# never into a native installation.
include(GNUInstallDirs)

install(TARGETS fdrecover fdtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# the pages carry the version project() holds
set(FDRECOVER_MAN_DIR ${PROJECT_BINARY_DIR}/man)
foreach(page fdrecover.1 fdtool.1)
  configure_file(docs/man/${page}.in ${FDRECOVER_MAN_DIR}/${page} @ONLY)
  install(FILES ${FDRECOVER_MAN_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md docs/performance.md docs/robustness.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(FDRECOVER_WIN32_DIR)
  # the README as a text file a Windows editor shows as it is: CRLF line ends
  configure_file(README.md ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${FDRECOVER_WIN32_DIR}/fdrecover.exe ${FDRECOVER_WIN32_DIR}/fdtool.exe ${PROJECT_BINARY_DIR}/README.txt
    DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
endif()
