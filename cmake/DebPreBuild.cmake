# Run by CPack after the files are staged and before the package is built. Variables
# set here reach the DEB generator, which runs in the same scope.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# The data and module folders are compiled into the program: a build for another
# prefix would install files the program never finds.
# CPACK_QM_LINT_ONLY: a package that is linted and thrown away, from any build.
if(NOT CPACK_QM_INSTALL_PREFIX STREQUAL "/usr" AND NOT CPACK_QM_LINT_ONLY)
  message(FATAL_ERROR "The package needs a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
                      "(this one has ${CPACK_QM_INSTALL_PREFIX})")
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT EXISTS "${root}/usr/bin/quillmark")
  message(FATAL_ERROR "No usr/bin/quillmark in the staging folder ${root}")
endif()

# The changelog's newest entry must be the version being packaged.
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(changelog "${CPACK_QM_SOURCE_DIR}/packaging/debian/changelog")
file(STRINGS "${changelog}" head LIMIT_COUNT 1)
if(NOT head MATCHES "^quillmark \\(([^)]+)\\)")
  message(FATAL_ERROR "${changelog}: the first line names no version")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "${changelog}: the newest entry is ${CMAKE_MATCH_1}, the package is "
                      "${version}; add an entry for ${version}")
endif()

set(doc "${root}/usr/share/doc/quillmark")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_QM_SOURCE_DIR}/packaging/debian/copyright" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# -n: no name or time stamp in the header, so the package is reproducible.
execute_process(COMMAND gzip -9nc "${changelog}" OUTPUT_FILE "${doc}/changelog.Debian.gz"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip of ${changelog} failed")
endif()
file(CHMOD "${doc}/changelog.Debian.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(overrides "${root}/usr/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_QM_SOURCE_DIR}/packaging/debian/lintian-overrides" "${overrides}/quillmark")
file(CHMOD "${overrides}/quillmark" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# CPack strips with no arguments; the compilers' notes in .comment are of no use either.
file(GLOB_RECURSE elf_files "${root}/usr/bin/*" "${root}/usr/lib/*")
foreach(f IN LISTS elf_files)
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND objcopy --remove-section=.comment "${f}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "objcopy --remove-section=.comment ${f} failed")
    endif()
  endif()
endforeach()

# Library dependencies: the program and the guard need theirs; the office module's
# are only recommended (dpkg-shlibdeps leaves out of Recommends what Depends has).
set(depends_bins "${root}/usr/bin/quillmark")
set(module_dir "${root}/usr/${CPACK_QM_OFFICE_MODULE_SUBDIR}")
if(EXISTS "${module_dir}/quillmark-office-guard")
  list(APPEND depends_bins "${module_dir}/quillmark-office-guard")
endif()
set(recommends_bins)
if(EXISTS "${module_dir}/libqmoffice.so")
  set(recommends_bins -dRecommends "${module_dir}/libqmoffice.so")
else()
  message(WARNING "The package has no office module (libreoffice-dev was missing at build "
                  "time): office documents will not convert")
endif()
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(
  COMMAND dpkg-shlibdeps -O -dDepends ${depends_bins} ${recommends_bins}
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE shlibs
  ERROR_VARIABLE shlibs_err
  RESULT_VARIABLE rc)
file(REMOVE_RECURSE "${work}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${shlibs_err}")
endif()

set(lib_depends)
set(lib_recommends)
string(REPLACE "\n" ";" lines "${shlibs}")
foreach(line IN LISTS lines)
  if(line MATCHES "^shlibs:Depends=(.*)$")
    set(lib_depends "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^shlibs:Recommends=(.*)$")
    set(lib_recommends "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(lib_depends STREQUAL "")
  message(FATAL_ERROR "dpkg-shlibdeps found no library dependency: ${shlibs}")
endif()

set(CPACK_DEBIAN_PACKAGE_DEPENDS "${lib_depends}, ${CPACK_QM_DEPENDS}")
if(lib_recommends STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CPACK_QM_RECOMMENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CPACK_QM_RECOMMENDS}, ${lib_recommends}")
endif()
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
message(STATUS "Recommends: ${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
