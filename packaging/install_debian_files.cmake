# Run by cpack as it installs into the Debian package: what the package alone
# holds, of no use to an install without it: the changelog of the package's
# own revisions, and the notes that tell lintian which of its warnings do
# not apply. file(INSTALL) puts the package's staging folder (DESTDIR) in
# front.
file(INSTALL "${CPACK_TREVOLK_DEBIAN_CHANGELOG}"
  DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TREVOLK_DOCDIR}")
file(INSTALL "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides"
  DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides"
  RENAME trevolk)
