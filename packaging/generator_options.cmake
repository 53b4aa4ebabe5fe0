# Read by cpack once for each generator it runs: what one package alone
# holds beyond the install.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/install_debian_files.cmake)
endif()
