# The Debian package: `cpack` in a build folder configured with the install prefix /usr
# (scripts/package does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "Tarsel Software")
set(CPACK_PACKAGE_CONTACT "Tarsel Software <quillmark@tarselsoftware.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Save online videos to local files")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmark saves online videos to local files: give it the address of a video page, an output folder and a quality, and it finds the video file and downloads it with its progress, speed and remaining time. A batch mode downloads many videos side by side.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tarselsoftware.com/quillmark/")
# Library dependencies come from the shared libraries the program links; the font its
# windows are laid out for is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
