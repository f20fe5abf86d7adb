# Installs the manual vorkin.6, compressed, with the paths of this installation filled in.
# Included by the install script, where CMAKE_INSTALL_PREFIX is the prefix being installed to
# (DESTDIR, if any, comes on top of it).
set(VORKIN_BIN_PATH ${CMAKE_INSTALL_PREFIX}/${VORKIN_INSTALL_BINDIR})
set(VORKIN_DATA_PATH ${CMAKE_INSTALL_PREFIX}/${VORKIN_INSTALL_DATADIR})
set(VORKIN_DOC_PATH ${CMAKE_INSTALL_PREFIX}/${VORKIN_INSTALL_DOCDIR})
file(REMOVE_RECURSE ${VORKIN_MANUAL_WORK})
configure_file(${VORKIN_MANUAL_SOURCE} ${VORKIN_MANUAL_WORK}/vorkin.6 @ONLY)
execute_process(COMMAND ${VORKIN_GZIP} -9n ${VORKIN_MANUAL_WORK}/vorkin.6 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${VORKIN_MANUAL_WORK}/vorkin.6")
endif()
file(INSTALL ${VORKIN_MANUAL_WORK}/vorkin.6.gz
     DESTINATION ${CMAKE_INSTALL_PREFIX}/${VORKIN_INSTALL_MANDIR}
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
