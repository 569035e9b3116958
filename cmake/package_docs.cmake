# The package's documents, made at configure time from the files of the tree: the copyright
# file in the machine-readable format with the text of LICENSE, the Debian changelog of a
# native package from NEWS (whose top entry must be this version), and the extended
# description.

# LICENSE as a DEP 5 licence paragraph: every line indented, empty lines as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n" "" licence "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(copyright_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
file(WRITE ${CMAKE_BINARY_DIR}/install/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holders}
License: Expat
${licence}
")

# NEWS: "name X.Y.Z (YYYY-MM-DD)" heads an entry, the indented lines below it are its items.
file(STRINGS ${CMAKE_SOURCE_DIR}/NEWS news_lines)
set(changelog "")
set(entry_date "")
set(first_version "")
macro(close_entry)
  if(entry_date)
    execute_process(COMMAND date -u -R -d "${entry_date} 12:00" OUTPUT_VARIABLE stamp
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n+$" "" changelog "${changelog}")
    string(APPEND changelog "\n\n -- ${CPACK_PACKAGE_CONTACT}  ${stamp}\n\n")
  endif()
endmacro()
foreach(line IN LISTS news_lines)
  if(line MATCHES "^${PROJECT_NAME} ([0-9.]+) \\(([0-9-]+)\\)$")
    close_entry()
    if(NOT first_version)
      set(first_version ${CMAKE_MATCH_1})
    endif()
    set(entry_date ${CMAKE_MATCH_2})
    string(APPEND changelog "${PROJECT_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
  elseif(line MATCHES "^  ")
    string(APPEND changelog "${line}\n")
  endif()
endforeach()
close_entry()
if(NOT first_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS begins with version '${first_version}', the project is ${PROJECT_VERSION}")
endif()
string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
file(WRITE ${CMAKE_BINARY_DIR}/install/changelog "${changelog}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/NEWS)

set(suite_package_description
"Eight programs that measure and stress the hardware of a PC: spinplot draws
disk write and read speed at block sizes from 1 KB to 1 MB; spectra,
spectra-sse and spectra-v1 time FFTs of 1 K to 1024 K points; flopgrind and
wordgrind are floating-point and 64-bit integer burn-in tests checked bit for
bit; mediarun times large and small files on disks and network folders; lanex
measures memory and cache reading speed.
.
Each runs in a window or headless from the command line, appends its results
to a plain-text log and, on request, to JSON Lines; hwbench-report turns those
into an HTML page.")
