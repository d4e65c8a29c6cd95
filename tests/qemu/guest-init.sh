#!/bin/busybox sh
# SPDX-License-Identifier: GPL-3.0-or-later
# /init of the test guest: loads the disk drivers, runs tovalin-smart and smartctl on every
# disk, and writes each result as a section to the second serial port for the host to read.

/bin/busybox --install -s /bin
export PATH=/bin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp

mode=$(sed -n 's/.*tovalin_mode=\([a-z]*\).*/\1/p' /proc/cmdline)
if [ "$mode" = hotplug ]; then
    # The SCSI disks first, so that the first of them comes before the ATA disks in the drive
    # order and its going moves their numbers.
    while read -r module; do
        case "$module" in
        *ahci* | *ata*) ;;
        *) insmod "/modules/$module" 2>/dev/null ;;
        esac
    done < /modules/order
    tries=0
    while ! ls /sys/block | grep -q '^sd' && [ $tries -lt 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
fi
while read -r module; do
    insmod "/modules/$module" 2>/dev/null
done < /modules/order

results=/dev/ttyS1
stty -F "$results" raw -echo 2>/dev/null

expected_disks=$(sed -n 's/.*tovalin_disks=\([0-9]*\).*/\1/p' /proc/cmdline)
tries=0 # up to 30 s for all the disks to appear, on a busy host too
while [ "$(ls /sys/block | grep -cE '^(sd|vd|nvme)')" -lt "${expected_disks:-1}" ] && [ $tries -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
done

# section NAME COMMAND...: the command's exit code, standard output and standard error.
section() {
    local name=$1
    shift
    "$@" > /tmp/out 2> /tmp/err
    code=$?
    {
        echo "@@@BEGIN $name $code"
        cat /tmp/out
        echo "@@@STDERR"
        cat /tmp/err
        echo "@@@END $name"
    } > "$results"
}

# file NAME PATH: a file's bytes, base64-encoded.
file() {
    { echo "@@@BEGIN $1 0"; base64 "$2"; echo "@@@STDERR"; echo "@@@END $1"; } > "$results"
}

# as_user COMMAND...: the command as an ordinary user, without the rights to send ATA commands.
as_user() {
    su -s /bin/sh user -c "$*"
}

launcher="--helper-launcher /usr/bin/fifo-launcher"

section block ls /sys/block
# The drive number and kernel name of the first disk on an ATA controller (vendor "ATA"), and
# the kernel name of the first such disk that rotates.
first_ata=""
rotating_ata_name=""
n=0
for name in $(ls /sys/block | grep -E '^(nvme|sd|vd)'); do
    if grep -q '^ATA' "/sys/block/$name/device/vendor" 2>/dev/null; then
        if [ -z "$first_ata" ]; then
            first_ata=$n
            first_ata_name=$name
        fi
        if [ -z "$rotating_ata_name" ] && [ "$(cat "/sys/block/$name/queue/rotational")" = 1 ]; then
            rotating_ata_name=$name
        fi
    fi
    n=$((n + 1))
done

# idle_run NAME WORK_DIR COMMAND...: a section of the command (an idle run of the monitor in
# WORK_DIR) while someone else uses the first rotating ATA disk once, with one direct 4 KiB
# read as dd makes it, 31 s into the run: between two of the monitor's idle reads of it.
idle_run() {
    local name=$1 dir=$2
    shift 2
    rm -f "$dir/idle-run-started"
    (
        tries=0
        while [ ! -e "$dir/idle-run-started" ] && [ $tries -lt 1200 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        sleep 31
        dd if="/dev/$rotating_ata_name" of=/dev/null bs=4096 count=1 iflag=direct 2>/dev/null
    ) &
    local user_of_disk=$!
    section "$name" "$@"
    wait $user_of_disk
}

if [ "$mode" = hotplug ]; then
    # The monitor runs while the host attaches and detaches disks; each time its rows are bound
    # anew and read, they are written with the disks as lsblk lists them then. The host ends
    # the guest when it has seen enough.
    mkdir -p /tmp/probe-hp
    tovalin-hot-plug-probe /tmp/probe-hp 2> /tmp/probe-hp/stderr &
    k=0
    tries=0
    while [ $tries -lt 3000 ]; do
        if [ -e "/tmp/probe-hp/rows-$k.json" ]; then
            section "rows-$k" cat "/tmp/probe-hp/rows-$k.json"
            section "lsblk-$k" lsblk -J -d -o NAME,MODEL,TYPE
            k=$((k + 1))
        else
            sleep 0.1
            tries=$((tries + 1))
        fi
    done
    touch /tmp/probe-hp/stop
    section probe-stderr cat /tmp/probe-hp/stderr
elif [ "$mode" = idle ]; then
    # The monitor over the same disks as before it could tell idle disks, with "Let idle disks
    # spin down" off, then on.
    mkdir -p /tmp/probe-before /tmp/probe-awake /tmp/probe-idle
    section idle-target echo "$rotating_ata_name"
    section before tovalin-inventory-probe /tmp/probe-before --idle-run 60 \
        --without-disk-activity
    section awake tovalin-inventory-probe /tmp/probe-awake --idle-run 60 \
        --idle-interval-seconds 20 --keep-idle-disks-awake
    section idle tovalin-inventory-probe /tmp/probe-idle --idle-run 120 --idle-interval-seconds 20
elif [ "$mode" = measure ]; then
    section tovalin-cpu time tovalin-smart read "$first_ata" --repeat 200
    section smartctl-cpu time sh -c \
        "i=0; while [ \$i -lt 200 ]; do smartctl -A /dev/$first_ata_name > /dev/null; i=\$((i + 1)); done"
    section helper-cpu time with-helper tovalin-smart $launcher read "$first_ata" --repeat 200
    section helper-start-cpu time with-helper tovalin-smart $launcher read "$first_ata"
    section metrics-cpu time tovalin-smart metrics
    section smartctl-every-disk-cpu time sh -c \
        'for name in $(ls /sys/block | grep -E "^(nvme|sd)"); do smartctl -A /dev/$name > /dev/null; done'
    section tovalin-nvme-cpu time tovalin-smart read 0 --repeat 200
    section smartctl-nvme-cpu time sh -c \
        'i=0; while [ $i -lt 200 ]; do smartctl -A /dev/nvme0 > /dev/null; i=$((i + 1)); done'
else
    section list tovalin-smart list
    n=0
    # ls sorts nvme before sd before vd, as the drive numbers do.
    for name in $(ls /sys/block | grep -E '^(nvme|sd|vd)'); do
        section "read-$n" tovalin-smart read $n
        section "record-$n" tovalin-smart record $n "/tmp/record-$n"
        section "decode-$n" tovalin-smart decode "/tmp/record-$n"
        for sector in identify smart thresholds nvme-identify nvme-smart-log; do
            [ -f "/tmp/record-$n/$sector.bin" ] && file "sector-$n-$sector" "/tmp/record-$n/$sector.bin"
        done
        n=$((n + 1))
    done
    for disk in $(ls /sys/block | grep -E '^(sd|vd)'); do
        section "smartctl-$disk" smartctl -j -i -H -A /dev/$disk
        section "smartctl-power-$disk" smartctl -n standby -i /dev/$disk
    done
    n=0
    for name in $(ls /sys/block | grep -E '^(nvme|sd|vd)'); do
        section "power-$n" tovalin-smart power $n
        section "helper-power-$n" with-helper tovalin-smart $launcher power $n
        n=$((n + 1))
    done
    for name in $(ls /sys/block | grep -E '^nvme'); do
        section "smartctl-$name" smartctl -j -a /dev/$name
    done
    section metrics tovalin-smart metrics
    section smartctl-scan smartctl --scan-open
    section helper-list with-helper tovalin-smart $launcher list
    n=0
    for name in $(ls /sys/block | grep -E '^(nvme|sd|vd)'); do
        section "helper-read-$n" with-helper tovalin-smart $launcher read $n
        n=$((n + 1))
    done
    mkdir -p /tmp/probe-root /tmp/probe-user
    chown user /tmp/probe-user
    section inventory tovalin-inventory-probe /tmp/probe-root
    mkdir -p /tmp/probe-awake
    section inventory-awake tovalin-inventory-probe /tmp/probe-awake --wake-sleeping
    section user-inventory with-helper tovalin-inventory-probe /tmp/probe-user $launcher
    section idle-target echo "$rotating_ata_name"
    mkdir -p /tmp/probe-idle /tmp/probe-user-idle
    chown user /tmp/probe-user-idle
    idle_run idle /tmp/probe-idle tovalin-inventory-probe /tmp/probe-idle --idle-run 60 \
        --idle-interval-seconds 20
    idle_run user-idle /tmp/probe-user-idle with-helper tovalin-inventory-probe \
        /tmp/probe-user-idle $launcher --idle-run 60 --idle-interval-seconds 20
    # A short self-test of the first ATA disk started by the user: refused by a reading helper,
    # taken through a helper started for self-tests. QEMU logs the test at once; the drives'
    # own logs follow, directly, through the helper, and as smartctl reads them.
    section helper-selftest-as-reader with-helper tovalin-smart $launcher selftest "$first_ata" short
    section helper-selftest env HELPER_MODE=self-test with-helper tovalin-smart $launcher \
        selftest "$first_ata" short
    n=0
    for name in $(ls /sys/block | grep -E '^(nvme|sd|vd)'); do
        section "logs-$n" tovalin-smart logs $n
        section "helper-logs-$n" with-helper tovalin-smart $launcher logs $n
        n=$((n + 1))
    done
    for disk in $(ls /sys/block | grep -E '^sd'); do
        section "smartctl-logs-$disk" smartctl -j -H -c -l selftest -l error /dev/$disk
    done
    section missing tovalin-smart read 9
    section user-list as_user tovalin-smart list
    section user-read as_user tovalin-smart read 0
    section user-read-ata as_user tovalin-smart read "$first_ata"
    # scsi_debug's SAS disk, last of all so no drive number above moves: read as root, as the
    # user through the helper, recorded and decoded, in the metrics, and by smartctl.
    while read -r module; do
        insmod "/modules/$module" 2>/dev/null
    done < /modules/later
    tries=0
    while ! grep -qs scsi_debug /sys/block/sd*/device/model && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    n=0
    for name in $(ls /sys/block | grep -E '^(nvme|sd|vd)'); do
        if grep -qs scsi_debug "/sys/block/$name/device/model"; then
            section sas-disk echo "$n $name"
            section sas-read tovalin-smart read $n
            section sas-helper-read with-helper tovalin-smart $launcher read $n
            section sas-record tovalin-smart record $n /tmp/record-sas
            section sas-decode tovalin-smart decode /tmp/record-sas
            section sas-power tovalin-smart power $n
            section sas-logs tovalin-smart logs $n
            section sas-helper-logs with-helper tovalin-smart $launcher logs $n
            section sas-metrics tovalin-smart metrics
            section sas-smartctl smartctl -x -j /dev/$name
        fi
        n=$((n + 1))
    done
fi
echo "@@@DONE" > "$results"
sync
poweroff -f
