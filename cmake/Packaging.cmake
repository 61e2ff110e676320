# The Debian package: `cpack -G DEB` in a build folder. Its library dependencies come from
# dpkg-shlibdeps; what the programs need that is no library is named here.
set(CPACK_PACKAGE_NAME sorina)
set(CPACK_PACKAGE_VENDOR "sorina")
set(CPACK_PACKAGE_CONTACT "sorina <sorina@example.com>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Translates text between Japanese and ソリナ語")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop window (sorina) and a command-line converter (sorina-tr) that translate both ways between Japanese and ソリナ語, a cipher language in katakana in which every kana stands for one Japanese kana.")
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
include(CPack)
