# Points pkg-config at the target's liblo, never at this machine's own.
# Debian's liblo-dev cannot be installed for two architectures at once, so
# where the target's is not installed it is fetched with apt-get download
# and unpacked into the build tree, beside the runtime library it links
# against; the machine's packages stay as they are.
set(KORVU_SYSROOT "" CACHE PATH
    "A root holding the target's liblo development files (usr/include/lo, \
usr/lib/<triplet>/pkgconfig/liblo.pc); empty: the installed ones, else fetched")

set(triplet ${CMAKE_LIBRARY_ARCHITECTURE})
set(liblo_sysroot ${KORVU_SYSROOT})
if(NOT liblo_sysroot AND NOT EXISTS /usr/lib/${triplet}/pkgconfig/liblo.pc)
    set(liblo_sysroot ${CMAKE_BINARY_DIR}/sysroot)
    if(NOT EXISTS ${liblo_sysroot}/usr/lib/${triplet}/pkgconfig/liblo.pc)
        # The headers must be those of the library the tool will run with.
        execute_process(COMMAND dpkg-query -W -f=\${Version} liblo7:${target_arch}
            OUTPUT_VARIABLE version ERROR_QUIET)
        if(version)
            set(version =${version})
        endif()
        set(debs ${CMAKE_BINARY_DIR}/sysroot-debs)
        file(REMOVE_RECURSE ${debs})
        file(MAKE_DIRECTORY ${debs})
        message(STATUS "Fetching liblo-dev:${target_arch}${version} and liblo7:${target_arch}${version} \
with apt-get download into ${liblo_sysroot}")
        execute_process(COMMAND apt-get download -q liblo-dev:${target_arch}${version}
                liblo7:${target_arch}${version}
            WORKING_DIRECTORY ${debs} RESULT_VARIABLE failed)
        file(GLOB fetched ${debs}/*.deb)
        if(failed OR NOT fetched)
            message(FATAL_ERROR "apt-get download liblo-dev:${target_arch} failed, for the reason \
above: scripts/install-deps arm64 makes arm64's packages known to apt, or set KORVU_SYSROOT to a \
root holding the target's liblo development files")
        endif()
        # Unpacked whole or not at all, so that an interrupted run is redone.
        file(REMOVE_RECURSE ${liblo_sysroot}.part)
        foreach(deb IN LISTS fetched)
            execute_process(COMMAND dpkg-deb -x ${deb} ${liblo_sysroot}.part RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR "dpkg-deb -x ${deb} failed")
            endif()
        endforeach()
        file(REMOVE_RECURSE ${liblo_sysroot})
        file(RENAME ${liblo_sysroot}.part ${liblo_sysroot})
    endif()
endif()

if(liblo_sysroot)
    message(STATUS "liblo for ${triplet} from ${liblo_sysroot}")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${liblo_sysroot})
else()
    message(STATUS "liblo for ${triplet} from the installed liblo-dev:${target_arch}")
endif()
set(pc ${liblo_sysroot}/usr)
set(ENV{PKG_CONFIG_LIBDIR} ${pc}/lib/${triplet}/pkgconfig:${pc}/share/pkgconfig)
