# Installs korvu-scene-triggers' systemd units and its example
# configuration, run by cmake --install. They name the program and the
# configuration by their full paths, which only the install knows: cpack
# installs under /usr, whatever prefix the build was configured with.
# KORVU_SYSTEMD_SOURCE_DIR holds the units' templates; KORVU_BINDIR,
# KORVU_SYSCONFDIR and the two KORVU_SYSTEMD_*_UNITDIR are relative to the
# prefix or absolute.
set(prefix ${CMAKE_INSTALL_PREFIX})
macro(full_path out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} ${dir})
    else()
        set(${out} ${prefix}/${dir})
    endif()
endmacro()
full_path(KORVU_TRIGGERS_BIN ${KORVU_BINDIR})
string(APPEND KORVU_TRIGGERS_BIN /korvu-scene-triggers)
# The configuration directory as GNUInstallDirs makes it: /etc for /usr,
# /etc/opt/X for /opt/X.
if(IS_ABSOLUTE "${KORVU_SYSCONFDIR}")
    set(etc ${KORVU_SYSCONFDIR})
elseif(prefix MATCHES "^/usr/?$")
    set(etc /${KORVU_SYSCONFDIR})
elseif(prefix MATCHES "^/opt/(.*)")
    set(etc /${KORVU_SYSCONFDIR}/opt/${CMAKE_MATCH_1})
else()
    set(etc ${prefix}/${KORVU_SYSCONFDIR})
endif()
set(KORVU_TRIGGERS_CONFIG ${etc}/korvu-scene/triggers.conf)

# Written straight into place, as file(INSTALL) would, so that an install
# as root leaves nothing of root's in the build tree; listed in the
# manifest, which an uninstall removes, unless KEEP is given.
function(install_text template destination)
    set(file $ENV{DESTDIR}${destination})
    message(STATUS "Installing: ${file}")
    file(READ ${template} text)
    string(CONFIGURE "${text}" text @ONLY)
    get_filename_component(dir ${file} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(WRITE ${file} "${text}")
    file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(NOT ARGV2 STREQUAL KEEP)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${file})
        set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} PARENT_SCOPE)
    endif()
endfunction()

full_path(system_units ${KORVU_SYSTEMD_SYSTEM_UNITDIR})
full_path(user_units ${KORVU_SYSTEMD_USER_UNITDIR})
install_text(${KORVU_SYSTEMD_SOURCE_DIR}/korvu-scene-triggers.service.in
    ${system_units}/korvu-scene-triggers.service)
install_text(${KORVU_SYSTEMD_SOURCE_DIR}/korvu-scene-triggers.user.service.in
    ${user_units}/korvu-scene-triggers.service)
# The performer's own bindings are never written over nor removed: an
# update installs the example only where there is no configuration yet, and
# an uninstall leaves it, as dpkg does a conffile.
if(EXISTS $ENV{DESTDIR}${KORVU_TRIGGERS_CONFIG})
    message(STATUS "Kept: $ENV{DESTDIR}${KORVU_TRIGGERS_CONFIG}")
else()
    install_text(${KORVU_SYSTEMD_SOURCE_DIR}/triggers.conf ${KORVU_TRIGGERS_CONFIG} KEEP)
endif()
