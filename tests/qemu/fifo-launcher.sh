#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Run by the ordinary user in pkexec's place: joins this process's standard input and output
# to the helper that root serves on the user's FIFOs (see with-helper). Its argument, the
# helper's path, is not needed: root already chose what runs.
exec 3> /tmp/helper/requests
cat /tmp/helper/answers 3>&- &
exec cat >&3
