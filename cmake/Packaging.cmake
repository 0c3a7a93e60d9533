# `cpack -G DEB` in a build folder configured with -DCMAKE_INSTALL_PREFIX=/usr builds
# quillmark_<version>-<revision>_<arch>.deb (scripts/check-deb.sh builds and checks it).
#
# Dependencies are computed by dpkg-shlibdeps in cmake/DebPreBuild.cmake rather than by
# CPACK_DEBIAN_PACKAGE_SHLIBDEPS: that option puts the libraries of every binary into
# Depends, and the office module's UNO libraries must only be recommended, since the
# program loads the module at run time and works without LibreOffice.

set(QM_DEB_REVISION 1 CACHE STRING "Debian revision of the package")

set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "Quillmark Pro developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Quillmark Pro developers <support@quillmark.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert office documents, pictures and PostScript files to PDF")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME quillmark)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${QM_DEB_REVISION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quillmark.example/")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The long description; CPack puts the summary above it, indents it and turns empty
# lines into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillmark Pro turns PostScript and printer files, Word, Excel and
PowerPoint documents and pictures (BMP, GIF, JPEG, PNG) into PDF
documents or raster images (JPEG, BMP, PCX, TIFF). Ghostscript does
every conversion; LibreOffice prints the office documents and the
program's own picture printer places pictures on pages through CUPS.

Outputs can be encrypted, protected and combined into one document.
Started without arguments it opens a window; with arguments it
converts from the command line, for scripts and cron jobs.")

# Programs run at run time, which dpkg-shlibdeps cannot see.
set(QM_DEB_DEPENDS "ghostscript, xdg-utils")
# Pictures need cupsfilter and a PostScript queue; office documents need LibreOffice,
# whose UNO libraries the office module links (added by dpkg-shlibdeps).
set(QM_DEB_RECOMMENDS
    "cups, libreoffice-core, libreoffice-writer, libreoffice-calc, libreoffice-impress")

set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebPreBuild.cmake")
# What the pre-build script needs; CPack hands it every CPACK_* variable.
set(CPACK_QM_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_QM_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_QM_OFFICE_MODULE_SUBDIR "${CMAKE_INSTALL_LIBDIR}/quillmark-pro")
set(CPACK_QM_DEPENDS "${QM_DEB_DEPENDS}")
set(CPACK_QM_RECOMMENDS "${QM_DEB_RECOMMENDS}")

set(CPACK_GENERATOR DEB)
include(CPack)
