# The Debian package: `cpack` in a build folder configured with the install prefix /usr
# (scripts/package does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "Tarsel Software")
set(CPACK_PACKAGE_CONTACT "Tarsel Software <quillmark@tarselsoftware.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Save online videos to local files")
# The long description below the summary, in lines that fit 80 columns; an empty line
# parts paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Quillmark saves online videos to local files. Give it the address of a video"
    "page, typed or picked up from the clipboard, an output folder and a quality:"
    "it loads the page, finds the video file and its title, and downloads it with"
    "its size, progress, speed and remaining time."
    ""
    "Besides the pages of the sites it has rules for, it takes any web page that"
    "offers its video in standard markup (HTML5 video, Open Graph, schema.org"
    "JSON-LD), direct links to media files, and HLS and DASH streams, which it"
    "saves as one file. Without a window it saves the addresses it is given, and"
    "takes playlist pages and video feeds apart, saving only what is new."
    ""
    "In batch mode it takes many addresses at once and downloads the videos side"
    "by side, each with its own progress bar.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tarselsoftware.com/quillmark/")
# Library dependencies come from the shared libraries the program links; the font its
# windows are laid out for, and the SQLite driver Qt loads as a plug-in for the batch
# list, are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# The browsers' host manifests under /etc are the administrator's to change.
set(quillmark_conffiles ${CMAKE_BINARY_DIR}/conffiles)
file(WRITE ${quillmark_conffiles}
    "/etc/chromium/native-messaging-hosts/com.tarselsoftware.quillmark.json\n"
    "/etc/opt/chrome/native-messaging-hosts/com.tarselsoftware.quillmark.json\n")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${quillmark_conffiles})
endif()
include(CPack)
