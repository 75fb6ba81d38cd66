# What `cmake --install` adds beside the program (app/CMakeLists.txt): the shared libraries of the
# platform and the four component libraries, all private to the program, in lib/tavrine-pro/. The
# program registers the components from there (or from beside itself in a build tree) and finds the
# platform libraries through an $ORIGIN-relative RPATH, so no LD_LIBRARY_PATH is needed. Tests,
# benchmarks, test doubles and build tools are not installed. Then the Debian package (CPack).
set(TAVRINE_PRIVATE_LIBDIR lib/tavrine-pro)

if(TARGET tavrine-pro)
  set_target_properties(tavrine-pro PROPERTIES INSTALL_RPATH "$ORIGIN/../${TAVRINE_PRIVATE_LIBDIR}")
endif()
# The platform's shared libraries: every SHARED library target of the tree (tests add none).
set(TAVRINE_PLATFORM_LIBRARIES tavrine_automation tavrine_registry tavrine_files)
foreach(library ${TAVRINE_PLATFORM_LIBRARIES} ${TAVRINE_COMPONENTS})
  if(TARGET ${library})
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${TAVRINE_PRIVATE_LIBDIR})
  endif()
endforeach()

# `cpack -G DEB` in a build folder. dpkg-shlibdeps finds the Debian packages of every library the
# program and its components link (Qt 6, libtiff, giflib, zlib, the C and C++ runtimes, with their
# versions); the two it cannot see are named here: FreeImage, which the image processing control
# loads at run time, and Chromium, the capture component's browser.
set(CPACK_PACKAGE_NAME tavrine-pro)
set(CPACK_PACKAGE_VENDOR "Quorrel")
set(CPACK_PACKAGE_CONTACT "Quorrel <support@quorrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Captures lists of web pages as images")
set(CPACK_PACKAGE_DESCRIPTION "Tavrine Pro captures the web pages of a URL list in batch with headless Chromium and
 writes each as a thumbnail or full-page image, with filters, effects and a watermark.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorrel.example/tavrine-pro")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfreeimage3, chromium")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
include(CPack)
