# Installation and the Debian package. Installed layout (under the prefix):
#   lib/quorbel/bin/quorbel, lib/quorbel/bin/quorbel-render     the programs
#   lib/quorbel/Resources/resources -> share/quorbel/resources   found by the resources rule
#   bin/quorbel, bin/quorbel-render                              small starters of the programs
#   share/applications, share/metainfo, share/icons/hicolor, share/mime, share/man, share/doc
# The package gives capture rights to one group (see scripts/package/postinst.in).
include(GNUInstallDirs)

set(QUORBEL_APP_ID org.quorbel.Quorbel)
set(QUORBEL_GROUP quorbel)
set(QUORBEL_INSTALL_DIR lib/quorbel)
set(QUORBEL_HOMEPAGE "https://quorbel.org" CACHE STRING "Project web page named by the package and its metainfo")
set(QUORBEL_SCREENSHOTS_URL "${QUORBEL_HOMEPAGE}/screenshots" CACHE STRING "Where the README's screenshots are published")
set(QUORBEL_MAINTAINER "Quorbel developers <maintainers@quorbel.org>" CACHE STRING "Maintainer of the package")

set(package_sources ${CMAKE_SOURCE_DIR}/scripts/package)
set(package_out ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${package_out})

install(TARGETS Quorbel quorbel-render RUNTIME DESTINATION ${QUORBEL_INSTALL_DIR}/bin)
# The resources are data: they live in share/quorbel, and the folder where the resources rule
# looks for them (two levels above the program, then Resources/resources) links there.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorbel/resources)
install(CODE "
  set(link_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUORBEL_INSTALL_DIR}/Resources\")
  file(MAKE_DIRECTORY \"\${link_dir}\")
  file(CREATE_LINK ../../../${CMAKE_INSTALL_DATADIR}/quorbel/resources \"\${link_dir}/resources\" SYMBOLIC)")

foreach(PROGRAM quorbel quorbel-render)
  configure_file(${package_sources}/program-wrapper.sh.in ${package_out}/${PROGRAM} @ONLY)
  install(PROGRAMS ${package_out}/${PROGRAM} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Desktop integration.
configure_file(${package_sources}/${QUORBEL_APP_ID}.metainfo.xml.in ${package_out}/${QUORBEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${package_sources}/${QUORBEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${package_out}/${QUORBEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${package_sources}/quorbel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quorbel.xml)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${package_sources}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${QUORBEL_APP_ID}.png)
endforeach()

# Manual pages and the package's changelog, compressed as Debian expects (gzip -9n).
execute_process(COMMAND date -u -R -d "${QUORBEL_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE QUORBEL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QUORBEL_PACKAGE_RELEASE 1)
set(QUORBEL_PACKAGE_VERSION ${PROJECT_VERSION}-${QUORBEL_PACKAGE_RELEASE})
configure_file(${CMAKE_SOURCE_DIR}/docs/man/quorbel.1.in ${package_out}/quorbel.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/docs/man/quorbel-render.1.in ${package_out}/quorbel-render.1 @ONLY)
configure_file(${package_sources}/changelog.in ${package_out}/changelog.Debian @ONLY)
set(compressed)
foreach(file quorbel.1 quorbel-render.1 changelog.Debian)
  add_custom_command(OUTPUT ${package_out}/${file}.gz
    COMMAND gzip -9n -c ${package_out}/${file} > ${package_out}/${file}.gz
    DEPENDS ${package_out}/${file} VERBATIM)
  list(APPEND compressed ${package_out}/${file}.gz)
endforeach()
add_custom_target(quorbel-package-docs ALL DEPENDS ${compressed})
install(FILES ${package_out}/quorbel.1.gz ${package_out}/quorbel-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_out}/changelog.Debian.gz ${package_sources}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorbel)

# Maintainer scripts: the group, the programs' owner and mode, their capabilities.
set(QUORBEL_INSTALLED_PROGRAMS "/usr/${QUORBEL_INSTALL_DIR}/bin/quorbel /usr/${QUORBEL_INSTALL_DIR}/bin/quorbel-render")
configure_file(${package_sources}/postinst.in ${package_out}/postinst @ONLY)
configure_file(${package_sources}/postrm.in ${package_out}/postrm @ONLY)

# Packaging installs what is already built: scripts/package.sh builds the two programs first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${QUORBEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hear and watch the traffic on a network")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorbel captures live Ethernet frames, decodes TCP, UDP, ICMP and ARP,
follows TCP connections and turns the traffic into sound, animation and text:
every protocol plays its own waveform in a small synthesiser, packets rise as
coloured circles, and a text view dumps every packet. quorbel-render does the
same without a window, from capture files, capture streams or live devices,
into WAV files and text.
Members of the system group quorbel may capture with the programs.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/deb)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORBEL_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORBEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORBEL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the maintainer scripts call; the libraries come from the binaries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_out}/postinst ${package_out}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
