# Debian's build flags, hardening included (stack protector, _FORTIFY_SOURCE, format checks,
# read-only relocations bound at start, position-independent programs), as dpkg-buildflags
# gives them: the Debian package is built with them (scripts/package_check.sh).
option(SORINA_DEBIAN_BUILDFLAGS "Build with the flags of dpkg-buildflags, hardening=+all" OFF)
if(SORINA_DEBIAN_BUILDFLAGS)
  if(SORINA_SANITIZE OR SORINA_FUZZ)
    message(FATAL_ERROR "SORINA_DEBIAN_BUILDFLAGS is for the package's build, not with the sanitizers")
  endif()
  find_program(SORINA_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${SORINA_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(SORINA_DEB_${kind} "${value}")
  endforeach()
  string(APPEND CMAKE_C_FLAGS " ${SORINA_DEB_CPPFLAGS} ${SORINA_DEB_CFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${SORINA_DEB_CPPFLAGS} ${SORINA_DEB_CXXFLAGS}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${SORINA_DEB_LDFLAGS}")
  endforeach()
  message(STATUS "Debian build flags: ${SORINA_DEB_CPPFLAGS} ${SORINA_DEB_CXXFLAGS} ${SORINA_DEB_LDFLAGS}")
endif()
