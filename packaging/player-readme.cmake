# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the player part of the README (between the "<!-- players -->" and "<!-- /players -->"
# lines) to OUT, without the pictures, which are not shipped; with CRLF=ON every line ends in
# CR LF, as Windows text files do.
# Usage: cmake -DREADME=README.md -DOUT=file [-DCRLF=ON] -P player-readme.cmake
file(READ ${README} readme)
string(FIND "${readme}" "\n<!-- players -->\n" start)
string(FIND "${readme}" "\n<!-- /players -->\n" end)
if(start LESS 0 OR end LESS start)
  message(FATAL_ERROR "${README} has no player part")
endif()
math(EXPR start "${start} + 18")
math(EXPR length "${end} + 1 - ${start}")
string(SUBSTRING "${readme}" ${start} ${length} text)
# A picture and the blank line after it.
string(REGEX REPLACE "(^|\n)!\\[[^\n]*\n\n?" "\\1" text "${text}")
set(text "Quillaven Setup ${VERSION}\n\n${text}")
if(CRLF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE ${OUT} "${text}")
