# What `cmake --install` puts where, and the .deb that CPack makes of it.
include(GNUInstallDirs)

set(G22_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
set(G22_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${G22_PACKAGING_OUT})

install(TARGETS garagem22 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages, gzipped as Debian keeps them.
set(G22_MAN_PAGES garagem22)
if(TARGET garagem22-server)
  list(APPEND G22_MAN_PAGES garagem22-server)
endif()
find_program(G22_GZIP gzip REQUIRED)
set(G22_MAN_FILES)
foreach(page IN LISTS G22_MAN_PAGES)
  configure_file(${G22_PACKAGING_DIR}/${page}.6.in ${G22_PACKAGING_OUT}/${page}.6 @ONLY)
  add_custom_command(OUTPUT ${G22_PACKAGING_OUT}/${page}.6.gz
                     COMMAND ${G22_GZIP} -9nkf ${G22_PACKAGING_OUT}/${page}.6
                     DEPENDS ${G22_PACKAGING_OUT}/${page}.6)
  list(APPEND G22_MAN_FILES ${G22_PACKAGING_OUT}/${page}.6.gz)
endforeach()
add_custom_target(g22_man ALL DEPENDS ${G22_MAN_FILES})
install(FILES ${G22_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The licence, where Debian and everyone else look for it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE G22_LICENSE_TEXT)
string(STRIP "${G22_LICENSE_TEXT}" G22_LICENSE_BODY)
string(REPLACE "\n" "\n " G22_LICENSE_BODY " ${G22_LICENSE_BODY}")
string(REPLACE "\n \n" "\n .\n" G22_LICENSE_BODY "${G22_LICENSE_BODY}")
configure_file(${G22_PACKAGING_DIR}/copyright.in ${G22_PACKAGING_OUT}/copyright @ONLY)
install(FILES ${G22_PACKAGING_OUT}/copyright ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/garagem22)

# The desktop entry and the icon the game draws for itself.
if(G22_BUILD_APP_GL)
  install(FILES ${G22_PACKAGING_DIR}/garagem22.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size IN LISTS G22_ICON_SIZES)
    install(FILES ${G22_ICON_DIR}/garagem22-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME garagem22.png)
  endforeach()
endif()

# The server, with a systemd unit that runs it as its own user and keeps its store under /var/lib.
if(TARGET garagem22-server)
  install(TARGETS garagem22-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The unit names the program by its installed path, which only the install step knows (--prefix, CPack's /usr).
  install(CODE "
    set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(g22_unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/garagem22-server.service\")
    message(STATUS \"Installing: \${g22_unit}\")
    configure_file(\"${G22_PACKAGING_DIR}/garagem22-server.service.in\" \"\${g22_unit}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${g22_unit}\")")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME garagem22)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Garagem 22 developers")
set(CPACK_PACKAGE_CONTACT "Garagem 22 developers <garagem22@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "street-car game: tune, paint and race popular Brazilian cars")
set(CPACK_PACKAGE_DESCRIPTION
    "A 3D street-car game in Brazilian Portuguese: a garage where 22 popular Brazilian cars are tuned,\n"
    "painted and bought, a small city with street races against a computer-driven car, and one-against-one\n"
    "online races with a leaderboard. The package also holds the game's server (backend and race relay)\n"
    "with a systemd unit, not enabled by default.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the binaries link (dpkg-shlibdeps); the font is opened at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
if(TARGET garagem22-server)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, passwd")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${G22_PACKAGING_DIR}/postinst ${G22_PACKAGING_DIR}/prerm
                                         ${G22_PACKAGING_DIR}/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()
include(CPack)

# The package as a fresh machine meets it: made from this tree, unpacked into a scratch root and started there.
find_program(G22_DPKG_DEB dpkg-deb)
find_program(G22_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(G22_BUILD_APP_GL AND NOT G22_SANITIZE AND G22_DPKG_DEB AND G22_DPKG_SHLIBDEPS)
  add_test(NAME package_deb COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/deb_check.sh ${PROJECT_BINARY_DIR}
                                    ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(package_deb PROPERTIES TIMEOUT 240 ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endif()
