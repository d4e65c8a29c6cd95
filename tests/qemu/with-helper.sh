#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# with-helper COMMAND...: the command as the ordinary user, reading through tovalin-helper
# (HELPER_MODE=self-test: starting self-tests through it instead).
# Root serves the helper on two FIFOs that only the user may open; the user's launcher
# (fifo-launcher) joins them to the helper's standard input and output, as pkexec would.
# Exits with the command's status; says how the helper ended on standard error.

mkdir -p /tmp/helper
rm -f /tmp/helper/requests /tmp/helper/answers
mkfifo -m 600 /tmp/helper/requests /tmp/helper/answers
chown -R user /tmp/helper
chmod 700 /tmp/helper
/usr/libexec/tovalin/tovalin-helper "${HELPER_MODE:-read}" < /tmp/helper/requests > /tmp/helper/answers \
    2> /tmp/helper-err &
helper=$!
su -s /bin/sh user -c "$*"
code=$?
# The helper ends when its input closes; one the command never reached is let go.
tries=0
while kill -0 $helper 2>/dev/null && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
kill $helper 2>/dev/null
wait $helper
echo "helper exit $?" >&2
cat /tmp/helper-err >&2
exit $code
