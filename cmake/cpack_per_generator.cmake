# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE): the zip is
# the Windows programs with their README, the Debian package the native
# installation, which leaves the Windows component out.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows)
  set(CPACK_STRIP_FILES OFF)
endif()
