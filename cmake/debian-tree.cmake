# Readies the staged package tree as Debian ships one: the compiled
# executables without the compiler's .comment section, the manual pages and the
# changelog compressed with gzip -9n, with no name or time stamp inside,
# the licence as the package's copyright file, and the zsh completion where
# Debian's zsh reads a package's, which is not upstream zsh's site-functions.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*"
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/libexec/korvu-scene/*")
foreach(program IN LISTS programs)
    # A script has no sections.
    file(READ ${program} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        continue()
    endif()
    execute_process(COMMAND ${CPACK_KORVU_OBJCOPY} --remove-section=.comment ${program}
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objcopy --remove-section=.comment ${program} failed")
    endif()
endforeach()

file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.[1-9]")
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+$")
file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog")
foreach(file IN LISTS pages changelogs)
    execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${file} failed")
    endif()
endforeach()

set(zsh ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/zsh)
file(GLOB completions "${zsh}/site-functions/*")
if(completions)
    file(MAKE_DIRECTORY ${zsh}/vendor-completions)
    foreach(file IN LISTS completions)
        get_filename_component(name ${file} NAME)
        file(RENAME ${file} ${zsh}/vendor-completions/${name})
    endforeach()
    file(REMOVE_RECURSE ${zsh}/site-functions)
endif()

set(doc ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/${CPACK_PACKAGE_NAME})
set(licence ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/${CPACK_KORVU_LICENSEDIR}/LICENSE)
if(NOT EXISTS ${licence})
    message(FATAL_ERROR "no licence at ${licence} to make the package's copyright file of")
endif()
file(MAKE_DIRECTORY ${doc})
file(RENAME ${licence} ${doc}/copyright)
# A licence kept apart (share/licenses/korvu-scene) leaves its directories
# empty: they go, up to the first that holds anything else.
get_filename_component(left ${licence} DIRECTORY)
while(NOT left STREQUAL "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
    file(GLOB inside "${left}/*")
    if(inside)
        break()
    endif()
    file(REMOVE_RECURSE ${left})
    get_filename_component(left ${left} DIRECTORY)
endwhile()

# lintian's notes on the service that do not apply, said where lintian reads
# a package's own.
set(triggers ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/korvu-scene-triggers)
set(unit ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/lib/systemd/system/korvu-scene-triggers.service)
set(overrides "")
# lintian asked for an init.d script beside a unit before its 2.117 (Debian
# 12's asks, 13's does not), and a later one calls an override of a tag it
# no longer has an error: the override is said where the lintian here has
# the tag, and only there. Where there is no lintian, none is said.
set(init_tag package-supports-alternative-init-but-no-init.d-script)
find_program(explain lintian-explain-tags)
if(EXISTS ${unit} AND explain)
    execute_process(COMMAND ${explain} ${init_tag} RESULT_VARIABLE unknown OUTPUT_QUIET ERROR_QUIET)
    if(NOT unknown)
        string(APPEND overrides "# The service runs as a user of its own, in the sandbox its systemd unit
# sets up; an init.d script could only run it as root.
${init_tag} [usr/lib/systemd/system/korvu-scene-triggers.service]
")
    endif()
endif()
# The compiler stores some messages as overlapping pieces, which lintian
# reads as one word: \"' where key or m\" and \"or midi is bound\" read
# \"key or mor midi\". Said only where the binary holds it.
if(EXISTS ${triggers})
    file(STRINGS ${triggers} merged REGEX "key or mor midi")
    if(merged)
        string(APPEND overrides "# \"mor\" is two of the compiler's pieces of \"' where key or midi is bound\".
spelling-error-in-binary mor more [usr/bin/korvu-scene-triggers]
")
    endif()
endif()
if(overrides)
    file(MAKE_DIRECTORY ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/lintian/overrides)
    file(WRITE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/lintian/overrides/${CPACK_PACKAGE_NAME}
        "${overrides}")
endif()
