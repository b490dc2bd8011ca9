# SPDX-License-Identifier: GPL-2.0-or-later
# Copies IN to OUT with every line ended by CR LF.
# Usage: cmake -DIN=file -DOUT=file -P crlf.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
