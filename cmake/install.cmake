# Installed like a Linux program: the programs in bin/, a desktop entry and a hicolor icon for
# each, and a man page made from each program's --help by help2man at build time;
# `cpack -G DEB` in the build folder makes one Debian package of them.
#
# One row per program: name | desktop name | what it does | categories | keywords (lists with
# commas).
set(suite_installed_programs
  "spinplot|Disk Graph Benchmark|Disk write and read speed at block sizes from 1 KB to 1 MB, drawn as graphs|Utility|disk,benchmark,storage"
  "spectra|FFT Graph Benchmark|FFT speed of 1 K to 1024 K points in single and double precision, portable build|Utility|fft,benchmark,cpu"
  "spectra-sse|FFT Graph Benchmark (SSE)|FFT speed of 1 K to 1024 K points, SSE/SSE2 build|Utility|fft,benchmark,cpu,sse"
  "spectra-v1|FFT Graph Benchmark 1.1|FFT speed of 1 K to 1024 K points, version 1.1|Utility|fft,benchmark,cpu"
  "flopgrind|SSE and SSE2 Reliability Test|Floating-point burn-in of the processor, its cache and memory, checked bit for bit|System|burn-in,reliability,cpu,sse"
  "wordgrind|64 Bit Integer Burn-in Test|Memory and bus burn-in with 64-bit bit patterns, words and sums checked|System|burn-in,reliability,memory"
  "mediarun|Disk, CD and DVD File Speed Test|Large-file and small-file write and read speed of disks and network folders|Utility|disk,benchmark,network"
  "lanex|SSE Memory Reading Speed Test|Memory and cache reading speed from 4 KB up to a quarter of the memory|Utility|memory,benchmark,cache"
)

set(CPACK_PACKAGE_VERSION "1.0.0")  # the suite's package, in the man pages too
find_program(HELP2MAN help2man)
set(suite_man_pages)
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
  install(TARGETS ${PROGRAM} RUNTIME DESTINATION bin)
  install(FILES ${CMAKE_BINARY_DIR}/install/${PROGRAM}.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/install/icons/hwbench-${PROGRAM}.svg
          DESTINATION share/icons/hicolor/scalable/apps)
  if(HELP2MAN)
    set(page ${CMAKE_BINARY_DIR}/install/${PROGRAM}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen --unset=DISPLAY
              ${HELP2MAN} --no-info --name=${DESKTOP_COMMENT} --version-string=${CPACK_PACKAGE_VERSION}
              --output=${page} $<TARGET_FILE:${PROGRAM}>
      DEPENDS ${PROGRAM}
      COMMENT "Man page of ${PROGRAM} from its --help")
    list(APPEND suite_man_pages ${page})
    install(FILES ${page} DESTINATION share/man/man1)
  endif()
endforeach()
# Commands without a window: in bin/ with a man page from --help, no desktop entry or icon.
# One row per command: name | what it does.
set(suite_installed_commands
  "hwbench-report|Results page of the JSON lines of the suite: runs overlaid, compared to a baseline, best of N, as HTML and CSV"
)
foreach(row ${suite_installed_commands})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 COMMAND_NAME)
  list(GET fields 1 COMMAND_COMMENT)
  if(NOT TARGET ${COMMAND_NAME})
    continue()
  endif()
  install(TARGETS ${COMMAND_NAME} RUNTIME DESTINATION bin)
  if(HELP2MAN)
    set(page ${CMAKE_BINARY_DIR}/install/${COMMAND_NAME}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${HELP2MAN} --no-info --name=${COMMAND_COMMENT} --version-string=${CPACK_PACKAGE_VERSION}
              --output=${page} $<TARGET_FILE:${COMMAND_NAME}>
      DEPENDS ${COMMAND_NAME}
      COMMENT "Man page of ${COMMAND_NAME} from its --help")
    list(APPEND suite_man_pages ${page})
    install(FILES ${page} DESTINATION share/man/man1)
  endif()
endforeach()

if(suite_man_pages)
  add_custom_target(man_pages ALL DEPENDS ${suite_man_pages})
else()
  message(STATUS "help2man not found: no man pages")
endif()

set(CPACK_PACKAGE_NAME "hwbench-suite")
set(CPACK_PACKAGE_CONTACT "hwbench suite maintainers <hwbench@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Hardware benchmarks and burn-in tests: disk, FFT, floating point, memory, files")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, found by dpkg-shlibdeps; the fonts the windows are drawn in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_STRIP_FILES ON)
include(CPack)
