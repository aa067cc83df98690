# The Debian package (debian/, tools/deb/): built from this source tree with
# Debian's tools, linted, its metadata validated, and installed, run and
# purged in a clean Debian 12 chroot (tests/deb_check.sh, tests/deb_chroot.sh).
# Each test skips, saying why, where its tools cannot be had. Not in the
# sanitizer build: the package is built with Debian's flags, not these.
if(INTRO_SANITIZE)
  return()
endif()
set(DEB_DIR ${CMAKE_BINARY_DIR}/deb)
add_test(NAME deb_package COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deb_check.sh build ${DEB_DIR})
set_tests_properties(deb_package PROPERTIES FIXTURES_SETUP deb_package SKIP_RETURN_CODE 77 TIMEOUT 1200)
add_test(NAME deb_lintian COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deb_check.sh lint ${DEB_DIR})
add_test(NAME deb_metadata
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deb_check.sh metadata ${DEB_DIR} ${PROJECT_VERSION})
# The chroot's tarball is kept beside the package for the next run.
add_test(NAME deb_chroot
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deb_chroot.sh ${DEB_DIR} ${STAGE_DIR} $<TARGET_FILE:e2e_compare>
    ${CMAKE_BINARY_DIR}/deb-chroot)
set_tests_properties(deb_lintian deb_metadata deb_chroot PROPERTIES
  FIXTURES_REQUIRED deb_package SKIP_RETURN_CODE 77 TIMEOUT 600)
