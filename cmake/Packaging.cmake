# The Debian package: `cpack -G DEB` in a build folder. Its library dependencies come from
# dpkg-shlibdeps; what the programs need that is no library is named here.
set(CPACK_PACKAGE_NAME sorina)
set(CPACK_PACKAGE_VENDOR "sorina")
set(CPACK_PACKAGE_CONTACT "sorina <sorina@example.com>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Translates text between Japanese and ソリナ語")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop window (sorina) and a command-line converter (sorina-tr) that\ntranslate both ways between Japanese and ソリナ語, a cipher language in\nkatakana in which every kana stands for one Japanese kana.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kanji reading mode opens MeCab only when it is used, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libmecab2, mecab-ipadic-utf8, mozc-server, emacs-mozc-bin")
if(SORINA_WITH_QT)
  # Without a CJK font every kana is an empty box.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-ipafont-gothic")
  # Qt's own dialogs and menus in Japanese.
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", qt6-translations-l10n")
endif()

# What Debian asks of every package: the copyright file and the changelog, compressed as
# dpkg-deb would (no name or time in the gzip header, so the package builds the same twice).
file(READ ${PROJECT_SOURCE_DIR}/licenses/IPADIC.txt SORINA_IPADIC_NOTICE)
string(REGEX REPLACE "^[^\n]*\n[^\n]*\n\n" "IPAdic's licence notice follows.\n\n" SORINA_IPADIC_NOTICE
       "${SORINA_IPADIC_NOTICE}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
