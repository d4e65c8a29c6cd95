#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a program on a display of its own (Xvfb) that has a notification area (trayer), and
# takes both down afterwards. Usage: with_tray.sh PROGRAM [ARGUMENTS...]
exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
        --transparent false --tint 0x336699 >/dev/null 2>&1 &
    tray=$!
    "$@"
    status=$?
    kill $tray 2>/dev/null
    exit $status
' with_tray "$@"
