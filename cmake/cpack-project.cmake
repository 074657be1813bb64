# Read by cpack before it packs. Packs of one commit are byte for byte the
# same: the file times come from SOURCE_DATE_EPOCH, which in a git checkout
# defaults to the time of the last commit.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C "${CPACK_KORVU_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND epoch)
        set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    endif()
endif()
# A package for another architecture depends on that architecture's
# libraries, which dpkg-shlibdeps finds in its multiarch directories.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
