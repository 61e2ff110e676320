# The programs' messages in other languages: gettext catalogues, po/LANG.po compiled with
# msgfmt into the build tree's locale/LANG/LC_MESSAGES/sorina.mo, where a program run from
# the build finds them, and installed under share/locale. English is the source, in the code.
include(GNUInstallDirs)
set(SORINA_LANGUAGES ja)
list(GET SORINA_LANGUAGES 0 SORINA_FIRST_LANGUAGE)
set(SORINA_LOCALE_BUILT_DIR ${CMAKE_BINARY_DIR}/locale)
find_program(SORINA_MSGFMT msgfmt)
find_program(SORINA_XGETTEXT xgettext)
find_program(SORINA_MSGMERGE msgmerge)

set(sorina_mo_files)
if(SORINA_MSGFMT)
  foreach(lang ${SORINA_LANGUAGES})
    set(po ${PROJECT_SOURCE_DIR}/po/${lang}.po)
    set(mo ${SORINA_LOCALE_BUILT_DIR}/${lang}/LC_MESSAGES/sorina.mo)
    add_custom_command(OUTPUT ${mo}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${SORINA_LOCALE_BUILT_DIR}/${lang}/LC_MESSAGES
                       COMMAND ${SORINA_MSGFMT} --check -o ${mo} ${po}
                       DEPENDS ${po} VERBATIM)
    list(APPEND sorina_mo_files ${mo})
    install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
  endforeach()
else()
  message(WARNING "msgfmt not found (Debian: gettext): the programs' messages are in English only")
endif()
add_custom_target(sorina_catalogues ALL DEPENDS ${sorina_mo_files})

# The files whose messages are in the catalogues; `cmake --build DIR -t sorina_pot` writes
# po/sorina.pot from them, and po/check.sh finds a message without its translation.
set(SORINA_MESSAGE_SOURCES
  engine/reading/kanji_reader.cc
  cli/main.cc cli/options.cc cli/files.cc cli/stream.cc cli/writing_pass.cc
  engine/writing/mozc_converter.cc
  app/start_options.cc)
if(SORINA_XGETTEXT)
  add_custom_target(sorina_pot
    COMMAND ${SORINA_XGETTEXT} --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=Fill:1
            --add-comments=TRANSLATORS: --package-name=sorina --package-version=${PROJECT_VERSION}
            --no-location --sort-output -o po/sorina.pot ${SORINA_MESSAGE_SOURCES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
endif()

if(SORINA_XGETTEXT AND SORINA_MSGFMT AND SORINA_MSGMERGE)
  add_test(NAME sorina_catalogues_complete COMMAND ${PROJECT_SOURCE_DIR}/po/check.sh ${PROJECT_SOURCE_DIR} ${SORINA_LANGUAGES})
  if(SORINA_WITH_QT)
    add_test(NAME sorina_messages_translated
             COMMAND ${PROJECT_SOURCE_DIR}/tests/messages.sh $<TARGET_FILE:sorina-tr> $<TARGET_FILE:sorina>
                     ${SORINA_LOCALE_BUILT_DIR})
  endif()
endif()
