# What is installed, and the two packages CPack makes of it:
#
#     cpack -G DEB   in a Linux build folder: trevolk_1.0.0-1_amd64.deb
#     cpack -G ZIP   in a Windows build folder: trevolk-1.0.0-win64.zip
#
# A Linux install takes Debian's layout: the programs in bin, the manual
# pages gzipped, the licence and the changes in share/doc/trevolk. A
# Windows install is one flat folder of the two programs, each with its
# version resource, the batch file that runs them both, and their documents
# as a Windows user opens them: text in CR LF, the manual pages as HTML.

set(TREVOLK_MAINTAINER "TREVOLK developers <trevolk@example.org>"
  CACHE STRING "Maintainer named in the packages")

# The copyright line and the licence's text come from LICENSE alone.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE trevolk_licence)
if(NOT trevolk_licence MATCHES "\nCopyright \\(c\\) ([0-9]+) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE holds no line \"Copyright (c) YEAR HOLDER\" followed by the licence")
endif()
set(trevolk_copyright "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
set(trevolk_copyright_holder "${CMAKE_MATCH_2}")
set(trevolk_licence_terms "${CMAKE_MATCH_3}")

set(trevolk_doc_build_dir ${PROJECT_BINARY_DIR}/doc)
set(trevolk_documents)

if(WIN32)
  enable_language(RC)
  foreach(program_and_description
      "trevolk|trevolk: writes the DOS batch script that makes one directory tree the same as another"
      "trevolk-list|trevolk-list: writes the list of a directory tree that trevolk reads")
    string(REPLACE "|" ";" program_and_description "${program_and_description}")
    list(GET program_and_description 0 trevolk_program)
    list(GET program_and_description 1 trevolk_program_description)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in
      ${PROJECT_BINARY_DIR}/${trevolk_program}_version.rc @ONLY)
    target_sources(${trevolk_program} PRIVATE ${PROJECT_BINARY_DIR}/${trevolk_program}_version.rc)
  endforeach()
  install(TARGETS trevolk trevolk-list RUNTIME DESTINATION .)

  foreach(source_and_name "packaging/README-windows.txt|README.txt" "LICENSE|LICENSE.txt"
      "CHANGELOG.md|CHANGELOG.txt")
    string(REPLACE "|" ";" source_and_name "${source_and_name}")
    list(GET source_and_name 0 source)
    list(GET source_and_name 1 name)
    add_custom_command(OUTPUT ${trevolk_doc_build_dir}/${name}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${source} -DOUT=${trevolk_doc_build_dir}/${name}
              -P ${CMAKE_CURRENT_LIST_DIR}/windows_file.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_LIST_DIR}/windows_file.cmake
      VERBATIM)
    list(APPEND trevolk_documents ${trevolk_doc_build_dir}/${name})
  endforeach()
  find_program(TREVOLK_MANDOC mandoc)
  mark_as_advanced(TREVOLK_MANDOC)
  if(TREVOLK_MANDOC)
    foreach(page trevolk trevolk-list)
      add_custom_command(OUTPUT ${trevolk_doc_build_dir}/${page}.html
        COMMAND ${CMAKE_COMMAND} -DMANDOC=${TREVOLK_MANDOC} -DIN=${PROJECT_SOURCE_DIR}/man/${page}.1
                -DOUT=${trevolk_doc_build_dir}/${page}.html -P ${CMAKE_CURRENT_LIST_DIR}/windows_file.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${CMAKE_CURRENT_LIST_DIR}/windows_file.cmake
        VERBATIM)
      list(APPEND trevolk_documents ${trevolk_doc_build_dir}/${page}.html)
    endforeach()
  else()
    message(STATUS "mandoc not found: the manual pages are left out of the install and the zip (Debian: mandoc)")
  endif()
  add_custom_target(documents ALL DEPENDS ${trevolk_documents})
  install(FILES ${trevolk_documents} DESTINATION .)
  # The whole sync in one batch file, beside the programs it runs; CR LF
  # already, as the repository keeps every batch file.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/sync.bat DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME trevolk-${PROJECT_VERSION}-win64)
else()
  install(TARGETS trevolk trevolk-list RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # strip keeps the compiler's .comment section, which nothing reads.
  if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        foreach(program trevolk trevolk-list)
          execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
            RESULT_VARIABLE status)
          if(NOT status EQUAL 0)
            message(FATAL_ERROR \"removing .comment from \${program} failed\")
          endif()
        endforeach()
      endif()")
  endif()

  # DEP-5: the licence's text in the License field, each line indented by
  # one space and an empty line written as a full stop.
  string(STRIP "${trevolk_licence_terms}" trevolk_license)
  string(REPLACE "\n\n" "\n.\n" trevolk_license "${trevolk_license}")
  string(REPLACE "\n" "\n " trevolk_license " ${trevolk_license}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${trevolk_doc_build_dir}/copyright @ONLY)

  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(trevolk_debian_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${trevolk_doc_build_dir}/changelog.Debian @ONLY)

  # gzip -9n: the best compression, and no name or time in the header, so
  # that the same text makes the same bytes.
  find_program(TREVOLK_GZIP gzip)
  mark_as_advanced(TREVOLK_GZIP)
  set(trevolk_pages ${PROJECT_SOURCE_DIR}/man/trevolk.1 ${PROJECT_SOURCE_DIR}/man/trevolk-list.1)
  set(trevolk_changes ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(trevolk_debian_changes ${trevolk_doc_build_dir}/changelog.Debian)
  if(TREVOLK_GZIP)
    set(gzipped)
    foreach(source_and_name
        "${PROJECT_SOURCE_DIR}/man/trevolk.1|trevolk.1"
        "${PROJECT_SOURCE_DIR}/man/trevolk-list.1|trevolk-list.1"
        "${PROJECT_SOURCE_DIR}/CHANGELOG.md|changelog"
        "${trevolk_doc_build_dir}/changelog.Debian|changelog.Debian")
      string(REPLACE "|" ";" source_and_name "${source_and_name}")
      list(GET source_and_name 0 source)
      list(GET source_and_name 1 name)
      add_custom_command(OUTPUT ${trevolk_doc_build_dir}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${trevolk_doc_build_dir}/gzip
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${trevolk_doc_build_dir}/gzip/${name}
        COMMAND ${TREVOLK_GZIP} -9nf ${trevolk_doc_build_dir}/gzip/${name}
        COMMAND ${CMAKE_COMMAND} -E rename ${trevolk_doc_build_dir}/gzip/${name}.gz
                                            ${trevolk_doc_build_dir}/${name}.gz
        DEPENDS ${source}
        VERBATIM)
      list(APPEND gzipped ${trevolk_doc_build_dir}/${name}.gz)
    endforeach()
    add_custom_target(documents ALL DEPENDS ${gzipped})
    set(trevolk_pages ${trevolk_doc_build_dir}/trevolk.1.gz ${trevolk_doc_build_dir}/trevolk-list.1.gz)
    set(trevolk_changes ${trevolk_doc_build_dir}/changelog.gz)
    set(trevolk_debian_changes ${trevolk_doc_build_dir}/changelog.Debian.gz)
  else()
    message(STATUS "gzip not found: the manual pages and the changes are installed uncompressed")
  endif()
  install(FILES ${trevolk_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${trevolk_doc_build_dir}/copyright ${trevolk_changes} DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The Debian changelog belongs to the package alone, not to an install.
  set(CPACK_TREVOLK_DEBIAN_CHANGELOG ${trevolk_debian_changes})
  set(CPACK_TREVOLK_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/generator_options.cmake)
endif()

set(CPACK_PACKAGE_NAME trevolk)
set(CPACK_PACKAGE_VENDOR "${trevolk_copyright_holder}")
set(CPACK_PACKAGE_CONTACT "${TREVOLK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS batch script that makes one directory tree the same as another")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "trevolk reads a sorted list of a source tree and one of a destination tree\n"
  "and writes the copy, del, md and rd commands that make the destination the\n"
  "same as the source, as a batch script for a Japanese (Shift_JIS) DOS.\n"
  "trevolk-list makes the lists from real trees, with names as DOS shows them.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
find_program(TREVOLK_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(TREVOLK_DPKG_SHLIBDEPS)
if(TREVOLK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
