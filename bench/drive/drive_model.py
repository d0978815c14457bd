# The drive-time model: what a request log of the failing drive
# (failing_drive.py) would have cost on a real 3.5" drive.  Every parameter
# is here.
#
# A 300 rpm drive reads a track a revolution (18 sectors in 200 ms); moving
# the head costs a settle time and a time per cylinder; a failed request
# costs the drive's own retries and recalibrations, a second or more, in
# place of its transfer.  The ranking of readers must hold across the
# parameter sets: a failure priced at 0.5 s and at 5 s, and a drive that
# loses a whole revolution on every single-sector request (it waits for the
# sector to come round again).

SECTOR = 512
SECTORS_PER_TRACK = 18
HEADS = 2
RPM = 300
REVOLUTION = 60.0 / RPM          # s
SEEK_PER_CYLINDER = 0.003        # s
SETTLE = 0.015                   # s, after any head movement

# name -> (seconds a failed request, whether a single-sector request costs a revolution)
PARAMETER_SETS = {
    "1.5 s a failure": (1.5, False),
    "0.5 s a failure": (0.5, False),
    "5 s a failure": (5.0, False),
    "1.5 s a failure, a revolution a single-sector read": (1.5, True),
}
MAIN_SET = "1.5 s a failure"
REVOLUTION_SET = "1.5 s a failure, a revolution a single-sector read"


def read_log(path):
    """The requests of a log: (first sector, sectors, ok) each."""
    requests = []
    with open(path) as f:
        for line in f:
            offset, count, status = line.split()
            first = int(offset) // SECTOR
            sectors = (int(offset) + int(count) + SECTOR - 1) // SECTOR - first
            requests.append((first, sectors, status == "ok"))
    return requests


def cylinder(sector):
    return sector // (SECTORS_PER_TRACK * HEADS)


def drive_time(requests, parameter_set):
    """Seconds the drive spends on the requests, in order, from cylinder 0."""
    failure, single_costs_revolution = PARAMETER_SETS[parameter_set]
    at = 0
    total = 0.0
    for first, sectors, ok in requests:
        c = cylinder(first)
        if c != at:
            total += SETTLE + SEEK_PER_CYLINDER * abs(c - at)
        last = cylinder(first + sectors - 1)
        if last != c:  # a request over a cylinder's end moves on by one
            total += SETTLE + SEEK_PER_CYLINDER * (last - c)
        at = last
        if not ok:
            total += failure
        elif sectors == 1 and single_costs_revolution:
            total += REVOLUTION
        else:
            total += REVOLUTION * sectors / SECTORS_PER_TRACK
    return total
