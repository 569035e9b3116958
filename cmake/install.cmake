# Installed like a Linux program: the commands in bin/, a desktop entry and a hicolor icon for
# each windowed program, a written man page (man/) and a bash completion made from its --help
# for every command; `cpack -G DEB` in a Release build folder makes one Debian package of them.
#
# Windowed programs, one row each: name | desktop name | what it does | categories | keywords
# (lists with commas).
set(suite_installed_programs
  "spinplot|Disk Graph Benchmark|Disk write and read speed at block sizes from 1 KB to 1 MB, drawn as graphs|Utility|disk,benchmark,storage"
  "spectra|FFT Graph Benchmark|FFT speed of 1 K to 1024 K points in single and double precision, portable build|Utility|fft,benchmark,cpu"
  "spectra-sse|FFT Graph Benchmark (SSE)|FFT speed of 1 K to 1024 K points, SSE/SSE2 build|Utility|fft,benchmark,cpu,sse"
  "spectra-v1|FFT Graph Benchmark 1.1|FFT speed of 1 K to 1024 K points, version 1.1|Utility|fft,benchmark,cpu"
  "flopgrind|SSE and SSE2 Reliability Test|Floating-point burn-in of the processor, its cache and memory, checked bit for bit|System|burn-in,reliability,cpu,sse"
  "wordgrind|64 Bit Integer Burn-in Test|Memory and bus burn-in with 64-bit bit patterns, words and sums checked|System|burn-in,reliability,memory"
  "mediarun|Disk, CD and DVD File Speed Test|Large-file and small-files write and read speed of disks and network folders|Utility|disk,benchmark,network"
  "lanex|SSE Memory Reading Speed Test|Memory and cache reading speed from 4 KB up to a quarter of the memory|Utility|memory,benchmark,cache"
)
# Commands without a window: a man page and a completion, no desktop entry.
set(suite_installed_commands hwbench-report)
# Programs that share another's page (NAME lists them all); the others have man/NAME.1.
set(suite_page_of_spectra-sse spectra)
set(suite_page_of_spectra-v1 spectra)

# The one maintainer address, in the package and its changelog.
set(CPACK_PACKAGE_CONTACT "hwbench suite developers <hwbench-suite@lists.hwbench.org>")

find_program(SOELIM soelim REQUIRED)  # groff-base, which man-db needs
set(suite_commands)  # the installed commands that were built, for the tests
set(suite_made_files)
set(man_made ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${man_made} ${CMAKE_BINARY_DIR}/completion)

# A man page from man/: the sections the pages share (man/include/) put in with soelim, the
# package's version put in its title line, then compressed reproducibly (no name or time
# stamp in the gzip header). The page as installed is also kept uncompressed in the build
# folder, for the tests.
file(GLOB suite_man_includes ${CMAKE_SOURCE_DIR}/man/include/*.man)
function(suite_man_page source section)
  get_filename_component(name ${source} NAME)
  set(page ${man_made}/${name}.gz)
  add_custom_command(OUTPUT ${page} ${man_made}/${name}
    COMMAND ${SOELIM} -r -I ${CMAKE_SOURCE_DIR}/man ${source}
            | sed "/^\\.TH /s/\"hwbench-suite\"/\"hwbench-suite ${PROJECT_VERSION}\"/" > ${man_made}/${name}
    COMMAND gzip -n -9 -c ${man_made}/${name} > ${page}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/man
    DEPENDS ${source} ${suite_man_includes} COMMENT "Man page ${name}")
  set(suite_made_files ${suite_made_files} ${page} PARENT_SCOPE)
  install(FILES ${page} DESTINATION share/man/man${section})
endfunction()

# Everything a command gets whether it has a window or not.
function(suite_install_command PROGRAM)
  install(TARGETS ${PROGRAM} RUNTIME DESTINATION bin)
  set(page_name ${PROGRAM})
  if(DEFINED suite_page_of_${PROGRAM})
    set(page_name ${suite_page_of_${PROGRAM}})
    file(CREATE_LINK ${page_name}.1.gz ${man_made}/${PROGRAM}.1.gz SYMBOLIC)
    install(FILES ${man_made}/${PROGRAM}.1.gz DESTINATION share/man/man1)
  elseif(NOT EXISTS ${CMAKE_SOURCE_DIR}/man/${PROGRAM}.1)
    message(FATAL_ERROR "man/${PROGRAM}.1 is missing: every installed command has its page")
  else()
    suite_man_page(${CMAKE_SOURCE_DIR}/man/${PROGRAM}.1 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY suite_page_sources ${PROGRAM}=${CMAKE_SOURCE_DIR}/man/${page_name}.1)
  # The completion's option list is read from the program's own --help: one source of truth.
  set(completion ${CMAKE_BINARY_DIR}/completion/${PROGRAM})
  add_custom_command(OUTPUT ${completion}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${PROGRAM} -DEXE=$<TARGET_FILE:${PROGRAM}>
            -DTEMPLATE=${CMAKE_SOURCE_DIR}/install/completion.bash.in -DOUTPUT=${completion}
            -P ${CMAKE_SOURCE_DIR}/cmake/completion.cmake
    DEPENDS ${PROGRAM} ${CMAKE_SOURCE_DIR}/install/completion.bash.in
            ${CMAKE_SOURCE_DIR}/cmake/completion.cmake
    COMMENT "Bash completion of ${PROGRAM} from its --help")
  install(FILES ${completion} DESTINATION share/bash-completion/completions)
  set(suite_made_files ${suite_made_files} ${completion} PARENT_SCOPE)
  set(suite_commands ${suite_commands} ${PROGRAM} PARENT_SCOPE)
endfunction()

foreach(row ${suite_installed_programs})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 PROGRAM)
  if(NOT TARGET ${PROGRAM})
    continue()
  endif()
  list(GET fields 1 DESKTOP_NAME)
  list(GET fields 2 DESKTOP_COMMENT)
  list(GET fields 3 DESKTOP_CATEGORIES)
  list(GET fields 4 DESKTOP_KEYWORDS)
  # Lists of the desktop entry, written with commas in the table above.
  string(REPLACE "," ";" DESKTOP_CATEGORIES "${DESKTOP_CATEGORIES};")
  string(REPLACE "," ";" DESKTOP_KEYWORDS "${DESKTOP_KEYWORDS};")
  set(DESKTOP_GENERIC "${DESKTOP_NAME}")
  configure_file(${CMAKE_SOURCE_DIR}/install/program.desktop.in
                 ${CMAKE_BINARY_DIR}/install/${PROGRAM}.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install/${PROGRAM}.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/install/icons/hwbench-${PROGRAM}.svg
          DESTINATION share/icons/hicolor/scalable/apps)
  suite_install_command(${PROGRAM})
endforeach()
foreach(PROGRAM ${suite_installed_commands})
  if(TARGET ${PROGRAM})
    suite_install_command(${PROGRAM})
  endif()
endforeach()
suite_man_page(${CMAKE_SOURCE_DIR}/man/hwbench.7 7)

# /usr/share/doc: the licence in the machine-readable copyright format, and the release notes
# of NEWS as the changelog of a native package.
set(doc share/doc/${PROJECT_NAME})
include(${CMAKE_SOURCE_DIR}/cmake/package_docs.cmake)
install(FILES ${CMAKE_BINARY_DIR}/install/copyright DESTINATION ${doc})
if(EXISTS ${CMAKE_SOURCE_DIR}/schema/hwbench.schema.json)
  install(FILES ${CMAKE_SOURCE_DIR}/schema/hwbench.schema.json DESTINATION ${doc})
endif()
set(changelog ${CMAKE_BINARY_DIR}/install/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -n -9 -c ${CMAKE_BINARY_DIR}/install/changelog > ${changelog}
  DEPENDS ${CMAKE_BINARY_DIR}/install/changelog COMMENT "Compressing the changelog")
install(FILES ${changelog} DESTINATION ${doc})
if(EXISTS ${CMAKE_SOURCE_DIR}/install/lintian-overrides)
  install(FILES ${CMAKE_SOURCE_DIR}/install/lintian-overrides
          DESTINATION share/lintian/overrides RENAME ${PROJECT_NAME})
endif()
add_custom_target(package_files ALL DEPENDS ${suite_made_files} ${changelog})

# CPACK_PACKAGE_NAME and the version come from project().
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware benchmarks and burn-in tests for PCs")
# The extended description (package_docs.cmake); CPack puts the summary before it.
set(CPACK_PACKAGE_DESCRIPTION "${suite_package_description}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link, found by dpkg-shlibdeps; the fonts the windows are drawn in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_STRIP_FILES ON)
include(CPack)
