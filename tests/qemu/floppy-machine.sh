#!/usr/bin/env bash
# Boots a small Linux machine under qemu with a diskette image in its floppy
# drive and runs one case on it: Debian's kernel and its floppy.ko (the real
# floppy driver, talking to qemu's emulated controller), busybox as the
# whole user space, the programs built statically.  The machine is given no
# warm-up: the case's first program is the first to open /dev/fd0 after the
# diskette went in.
#
#   floppy-machine.sh --check
#       says on standard output why no machine can be booted here and exits
#       77, or exits 0 when one can
#   floppy-machine.sh DIR FDRECOVER FDTOOL CASE DISKETTE [readonly]
#       boots with DISKETTE (an image, written in place unless readonly) in
#       drive A, sources the shell script CASE in the machine, in an empty
#       directory /work (the files of DIR/in, if any, are in /in), and leaves in DIR/results every file the case put
#       in /out (its own lines of hex on the second serial port, decoded
#       here), the kernel's console in DIR/console.log.  The case may ask the
#       host for a qemu monitor command with `monitor COMMAND` (said on the
#       console; the host sends it, DISKETTE in it replaced by the image's
#       path, and answers on the third serial port when it is done).
#
# Needs qemu-system-x86, linux-image-amd64 and busybox-static (the qemu
# group of scripts/test-packages.txt).  Always under TCG.
set -euo pipefail

find_kernel() {
  local v
  for v in $(ls -1 /lib/modules 2>/dev/null | sort -rV); do
    if [ -r "/boot/vmlinuz-$v" ] && [ -r "/lib/modules/$v/kernel/drivers/block/floppy.ko" ]; then
      kernel=/boot/vmlinuz-$v
      module=/lib/modules/$v/kernel/drivers/block/floppy.ko
      return 0
    fi
  done
  return 1
}

why_not() {
  command -v qemu-system-x86_64 >/dev/null 2>&1 || { echo "qemu-system-x86_64 is not installed (package qemu-system-x86)"; return; }
  find_kernel || { echo "no readable kernel with floppy.ko in /boot and /lib/modules (package linux-image-amd64)"; return; }
  local bb
  bb=$(command -v busybox 2>/dev/null || true)
  if [ -z "$bb" ] || ! file_is_static "$bb"; then
    echo "no statically linked busybox (package busybox-static)"
    return
  fi
}

file_is_static() {
  # a static ELF has no program interpreter
  ! LC_ALL=C readelf -l "$1" 2>/dev/null | grep -q 'interpreter' && LC_ALL=C readelf -h "$1" >/dev/null 2>&1
}

if [ "${1:-}" = "--check" ]; then
  reason=$(why_not)
  if [ -n "$reason" ]; then
    echo "$reason"
    exit 77
  fi
  exit 0
fi

dir=$1 fdrecover=$2 fdtool=$3 case_script=$4 diskette=$5 mode=${6:-}
reason=$(why_not)
if [ -n "$reason" ]; then
  echo "floppy-machine: $reason" >&2
  exit 77
fi
find_kernel

root=$dir/root
rm -rf "$root" "$dir/results"
mkdir -p "$root"/bin "$root"/proc "$root"/sys "$root"/dev "$root"/work "$root"/out
cp "$(command -v busybox)" "$root/bin/busybox"
cp "$module" "$root/floppy.ko"
cp "$fdrecover" "$root/bin/fdrecover"
cp "$fdtool" "$root/bin/fdtool"
cp "$case_script" "$root/case.sh"
if [ -d "$dir/in" ]; then cp -r "$dir/in" "$root/in"; fi
cat > "$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
insmod /floppy.ko
n=0
while [ ! -b /dev/fd0 ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done

# run NAME COMMAND...: the command's stdout, stderr and exit status into /out
run() {
  name=$1
  shift
  status=0
  "$@" > "/out/$name.out" 2> "/out/$name.err" || status=$?
  echo "$status" > "/out/$name.status"
}
# monitor COMMAND: has the host give qemu's monitor COMMAND, and waits for it
monitor() {
  echo "fdtest-monitor: $*" > /dev/console
  while ! grep -q "^done $*\$" /dev/ttyS2 2>/dev/null; do :; done
}

cd /work
. /case.sh
dmesg > /out/dmesg
stty -F /dev/ttyS1 raw -echo 2>/dev/null
for f in /out/*; do
  echo "=== ${f##*/}"
  od -An -tx1 -v "$f"
done > /dev/ttyS1
echo "=== end" > /dev/ttyS1
sync
poweroff -f
INIT
chmod 755 "$root/init" "$root/bin/"*
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) > "$dir/initramfs.cpio"

accel=tcg  # the same on every machine; a nested KVM can hang at boot
drive="file=$diskette,if=floppy,format=raw,index=0"
[ "$mode" = readonly ] && drive="$drive,readonly=on"
rm -f "$dir/console.log" "$dir/serial.txt" "$dir/monitor.in" "$dir/monitor.out"
mkfifo "$dir/monitor.in" "$dir/monitor.out"
# the answers to the machine: a fresh FIFO is the third serial port
rm -f "$dir/answers.in" "$dir/answers.out"
mkfifo "$dir/answers.in" "$dir/answers.out"

qemu-system-x86_64 -machine pc,accel=$accel -m 256 -nodefaults -no-reboot -display none \
  -kernel "$kernel" -initrd "$dir/initramfs.cpio" -append "console=ttyS0 panic=-1 quiet" \
  -drive "$drive" \
  -serial "file:$dir/console.log" -serial "file:$dir/serial.txt" -serial "pipe:$dir/answers" \
  -monitor "pipe:$dir/monitor" &
qemu=$!
exec 7> "$dir/monitor.in" 8< "$dir/monitor.out" 9> "$dir/answers.in"
cat <&8 > "$dir/monitor.log" &
reader=$!

deadline=$((SECONDS + 240))
served=0
while kill -0 $qemu 2>/dev/null; do
  if [ $SECONDS -ge $deadline ]; then
    kill $qemu 2>/dev/null || true
    echo "floppy-machine: the machine did not finish within 240 s" >&2
    break
  fi
  if [ -f "$dir/console.log" ]; then
    mapfile -t asks < <(sed -n 's/^fdtest-monitor: \(.*\)\r\{0,1\}$/\1/p' "$dir/console.log")
    while [ $served -lt ${#asks[@]} ]; do
      echo "${asks[$served]//DISKETTE/$diskette}" >&7
      sleep 1
      echo "done ${asks[$served]}" >&9
      served=$((served + 1))
    done
  fi
  sleep 0.2
done
wait $qemu || true
exec 7>&- 9>&-
wait $reader 2>/dev/null || true

mkdir -p "$dir/results"
if ! grep -q '^=== end' "$dir/serial.txt" 2>/dev/null; then
  echo "floppy-machine: the case did not finish (console in $dir/console.log)" >&2
  exit 1
fi
awk -v out="$dir/results" '
  /^=== / { name = substr($0, 5); sub(/\r$/, "", name); next }
  name != "" && name != "end" { printf "%s", $0 "\n" > (out "/" name ".hex") }
' "$dir/serial.txt"
for h in "$dir"/results/*.hex; do
  [ -e "$h" ] || continue
  tr -d ' \r\n' < "$h" | sed 's/../\\x&/g' | { IFS= read -r s || true; printf '%b' "$s"; } > "${h%.hex}"
  rm -f "$h"
done
