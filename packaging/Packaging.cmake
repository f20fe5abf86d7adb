# Installation and release packages, included at the end of CMakeLists.txt.
#
# `cmake --install` lays out the engine, its book source book.txt, the book.bin the engine makes
# from it at build time, the README with the pages of docs/, and the manual. CPack turns the same
# layout into a Debian package on Linux targets and into a zip on Windows. tools/package.sh
# builds every target's package into dist/, tools/package-check.sh tests them as a user gets them.

# The release is the one the engine announces in its banner ("Vorkin 8.1 RQ").
file(STRINGS ${CMAKE_SOURCE_DIR}/src/commands.h VORKIN_NAME_LINE REGEX "PROGRAM_NAME = ")
if(NOT VORKIN_NAME_LINE MATCHES "\"Vorkin ([0-9]+(\\.[0-9]+)*)")
  message(FATAL_ERROR "No release number found in PROGRAM_NAME of src/commands.h")
endif()
set(VORKIN_VERSION ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/commands.h)

set(VORKIN_PACKAGE_MAINTAINER "Tamselor <tamselor@vorkin.example>" CACHE STRING
    "Maintainer of the packages, as \"Name <address>\"")

set(VORKIN_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORKIN_STAGE ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VORKIN_STAGE})

# The engine reads its files in its working directory, so the book lies in a directory of its
# own where interfaces can start it. Windows interfaces start an engine in its own folder:
# there everything lies side by side, and the zip works as unpacked.
if(WIN32)
  set(VORKIN_INSTALL_BINDIR .)
  set(VORKIN_INSTALL_DATADIR .)
  set(VORKIN_INSTALL_DOCDIR .)
else()
  set(VORKIN_INSTALL_BINDIR games)
  set(VORKIN_INSTALL_DATADIR share/games/vorkin)
  set(VORKIN_INSTALL_DOCDIR share/doc/vorkin)
  set(VORKIN_INSTALL_MANDIR share/man/man6)
endif()

# book.bin, made by the engine itself from book.txt the way a user would, so the first start
# needs neither the time to read the text nor write access. A cross build runs the engine as it
# runs its tests: through CMAKE_CROSSCOMPILING_EMULATOR, or directly when there is none. The
# file is the same on every target (fixed byte order, keys in order).
option(VORKIN_BOOK_BIN "Make book.bin at build time (runs the built engine)" ON)
set(VORKIN_BOOK_BIN_FILE "")
if(VORKIN_BOOK_BIN)
  # Not in the build directory itself: programs run there (tests, wine checks) must not find it.
  set(VORKIN_BOOK_BIN_FILE ${VORKIN_STAGE}/book.bin)
  # A list would be split on its way through the command line.
  string(REPLACE ";" "|" VORKIN_BOOK_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_custom_command(
    OUTPUT ${VORKIN_BOOK_BIN_FILE}
    COMMAND ${CMAKE_COMMAND} "-DENGINE=$<TARGET_FILE:vorkin>" "-DEMULATOR=${VORKIN_BOOK_EMULATOR}"
            -DBOOK_TXT=${CMAKE_SOURCE_DIR}/book.txt -DWORK_DIR=${VORKIN_STAGE}/book
            -DOUTPUT=${VORKIN_BOOK_BIN_FILE} -P ${VORKIN_PACKAGING_DIR}/MakeBook.cmake
    DEPENDS vorkin ${CMAKE_SOURCE_DIR}/book.txt ${VORKIN_PACKAGING_DIR}/MakeBook.cmake
    COMMENT "Making book.bin from book.txt with the engine"
    VERBATIM)
  add_custom_target(vorkin_book ALL DEPENDS ${VORKIN_BOOK_BIN_FILE})
endif()

install(TARGETS vorkin RUNTIME DESTINATION ${VORKIN_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/book.txt ${VORKIN_BOOK_BIN_FILE} DESTINATION ${VORKIN_INSTALL_DATADIR})

# The user's reference: the README and the pages of docs/ it links to, installed in the same
# relative places so that its links lead somewhere.
file(GLOB VORKIN_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
list(SORT VORKIN_DOC_PAGES)

if(WIN32)
  # Opened with a double click, a .txt file shows in any Windows editor: README.txt and
  # docs\*.txt, with CRLF line ends.
  set(VORKIN_DOCS_MD ${CMAKE_SOURCE_DIR}/README.md ${VORKIN_DOC_PAGES})
  set(VORKIN_DOCS_TXT ${VORKIN_STAGE}/README.txt)
  foreach(page ${VORKIN_DOC_PAGES})
    get_filename_component(name ${page} NAME_WE)
    list(APPEND VORKIN_DOCS_TXT ${VORKIN_STAGE}/docs/${name}.txt)
  endforeach()
  foreach(doc text IN ZIP_LISTS VORKIN_DOCS_MD VORKIN_DOCS_TXT)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${doc} -DOUTPUT=${text}
              -P ${VORKIN_PACKAGING_DIR}/CrlfText.cmake
      DEPENDS ${doc} ${VORKIN_PACKAGING_DIR}/CrlfText.cmake
      VERBATIM)
  endforeach()
  add_custom_target(vorkin_docs ALL DEPENDS ${VORKIN_DOCS_TXT})
  list(POP_FRONT VORKIN_DOCS_TXT VORKIN_README_TXT)
  install(FILES ${VORKIN_README_TXT} DESTINATION ${VORKIN_INSTALL_DOCDIR})
  install(FILES ${VORKIN_DOCS_TXT} DESTINATION ${VORKIN_INSTALL_DOCDIR}/docs)
else()
  # Debian's layout: documents compressed (gzip -n: no name or time stamp inside), a copyright
  # file and a changelog beside them.
  find_program(VORKIN_GZIP gzip REQUIRED)
  configure_file(${VORKIN_PACKAGING_DIR}/changelog.in ${VORKIN_STAGE}/changelog @ONLY)
  set(VORKIN_DOCS_GZ "")
  set(VORKIN_PAGES_GZ "")
  foreach(doc ${CMAKE_SOURCE_DIR}/README.md ${VORKIN_STAGE}/changelog ${VORKIN_DOC_PAGES})
    get_filename_component(name ${doc} NAME)
    if(doc IN_LIST VORKIN_DOC_PAGES)
      set(place docs/${name})
      list(APPEND VORKIN_PAGES_GZ ${VORKIN_STAGE}/${place}.gz)
    else()
      set(place ${name})
      list(APPEND VORKIN_DOCS_GZ ${VORKIN_STAGE}/${place}.gz)
    endif()
    add_custom_command(
      OUTPUT ${VORKIN_STAGE}/${place}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${VORKIN_STAGE}/doc/${place}
      COMMAND ${VORKIN_GZIP} -9nf ${VORKIN_STAGE}/doc/${place}
      COMMAND ${CMAKE_COMMAND} -E rename ${VORKIN_STAGE}/doc/${place}.gz
              ${VORKIN_STAGE}/${place}.gz
      DEPENDS ${doc}
      VERBATIM)
  endforeach()
  file(MAKE_DIRECTORY ${VORKIN_STAGE}/docs ${VORKIN_STAGE}/doc/docs)
  add_custom_target(vorkin_docs ALL DEPENDS ${VORKIN_DOCS_GZ} ${VORKIN_PAGES_GZ})
  install(FILES ${VORKIN_DOCS_GZ} ${VORKIN_PACKAGING_DIR}/copyright
          DESTINATION ${VORKIN_INSTALL_DOCDIR})
  install(FILES ${VORKIN_PAGES_GZ} DESTINATION ${VORKIN_INSTALL_DOCDIR}/docs)

  # The manual names the installed data directory, which is known only at install time
  # (`cmake --install --prefix`, /usr in the packages).
  install(CODE "
    set(VORKIN_MANUAL_SOURCE \"${VORKIN_PACKAGING_DIR}/vorkin.6.in\")
    set(VORKIN_MANUAL_WORK \"${VORKIN_STAGE}/man\")
    set(VORKIN_GZIP \"${VORKIN_GZIP}\")
    set(VORKIN_VERSION \"${VORKIN_VERSION}\")
    set(VORKIN_INSTALL_BINDIR \"${VORKIN_INSTALL_BINDIR}\")
    set(VORKIN_INSTALL_DATADIR \"${VORKIN_INSTALL_DATADIR}\")
    set(VORKIN_INSTALL_DOCDIR \"${VORKIN_INSTALL_DOCDIR}\")
    set(VORKIN_INSTALL_MANDIR \"${VORKIN_INSTALL_MANDIR}\")
    include(\"${VORKIN_PACKAGING_DIR}/InstallManual.cmake\")")
endif()

# Packages.
set(CPACK_PACKAGE_NAME vorkin)
set(CPACK_PACKAGE_VERSION ${VORKIN_VERSION})
set(CPACK_PACKAGE_VENDOR Tamselor)
set(CPACK_PACKAGE_CONTACT ${VORKIN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess engine for UCI and xboard interfaces")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vorkin-${VORKIN_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  # Installed with DESTDIR, so that the install-time prefix is the package's (see the manual).
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_SET_DESTDIR ON)
  set(VORKIN_DEB_ARCH "" CACHE STRING "Debian architecture of the package (empty: the target's)")
  if(VORKIN_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VORKIN_DEB_ARCH})
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                    OUTPUT_VARIABLE VORKIN_TRIPLET OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND dpkg-architecture -t${VORKIN_TRIPLET} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE VORKIN_DPKG_ARCH)
    if(NOT VORKIN_DPKG_ARCH EQUAL 0 OR NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      # Only packaging needs it: the engine builds without dpkg-dev.
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE unknown)
    endif()
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The extended description; the summary above is its first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Vorkin is a chess engine for the console. A chess interface such as xboard,
polyglot, pychess or Scid starts it and talks to it in the UCI or the xboard
protocol; it can also be used directly at the console. It plays from an
opening book, can limit its strength to a rating or a speed, and offers perft
counts, EPD test suites and an evaluation symmetry test.
.
The engine reads its book in its working directory: give interfaces
/usr/share/games/vorkin as the engine's directory (see vorkin(6)).")
  # The cross targets are linked statically (see tools/cross/): nothing to depend on.
  if(CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    install(FILES ${VORKIN_PACKAGING_DIR}/lintian-overrides
            DESTINATION share/lintian/overrides RENAME vorkin)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)
