# nbdkit python plugin: a diskette drive whose medium is failing.  It serves
# an image read-only and fails every request that touches a bad sector, as
# a drive's controller does after its own retries; a flaky sector fails its
# first reads and reads from then on.  Every request is appended to a log,
# one line each: "OFFSET COUNT ok" or "OFFSET COUNT fail", for the drive-time
# model (drive_model.py) to price afterwards.
#
#   nbdkit python failing_drive.py image=disk.img bad=bad.txt log=requests.log
#
# bad.txt holds one sector number a line, "S" for a sector that never reads
# or "S:N" for one whose first N reads fail.
import builtins
import errno

import nbdkit

API_VERSION = 2
SECTOR = 512

image = None
log_path = None
failures_left = {}  # sector -> reads still to fail (a large number: never reads)
NEVER = 1 << 30


def config(key, value):
    global image, log_path
    if key == "image":
        image = value
    elif key == "log":
        log_path = value
    elif key == "bad":
        with builtins.open(value) as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                sector, _, count = line.partition(":")
                failures_left[int(sector)] = int(count) if count else NEVER
    else:
        raise RuntimeError("unknown parameter " + key)


def config_complete():
    if image is None or log_path is None:
        raise RuntimeError("image= and log= are needed")


def open(readonly):
    with builtins.open(image, "rb") as f:
        data = f.read()
    return {"data": data, "log": builtins.open(log_path, "a", buffering=1)}


def get_size(h):
    return len(h["data"])


def can_write(h):
    return False


def can_multi_conn(h):
    return False


def pread(h, buf, offset, flags):
    count = len(buf)
    ok = True
    for s in range(offset // SECTOR, (offset + count + SECTOR - 1) // SECTOR):
        left = failures_left.get(s, 0)
        if left > 0:
            ok = False
            if left != NEVER:
                failures_left[s] = left - 1
    h["log"].write("%d %d %s\n" % (offset, count, "ok" if ok else "fail"))
    if not ok:
        nbdkit.set_error(errno.EIO)
        raise Exception("a bad sector")
    buf[:] = h["data"][offset:offset + count]
