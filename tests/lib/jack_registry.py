#!/usr/bin/env python3
"""Lists the servers in JACK 2's machine-wide shared-memory registry.

JACK keeps eight server slots in /dev/shm/jack-shm-registry. A server that
ends normally frees its slot; one that is killed keeps it, and JACK reclaims
such a slot only when a server of the same name starts again. Once all eight
hold dead servers, no server can start on the machine.

Usage: jack_registry.py [--dead] [--prefix NAME-PREFIX]
Prints one line per occupied slot: pid, "alive" or "dead", server name.
--dead lists only slots whose process is gone; --prefix only servers whose
name starts with the prefix, and only this user's.
"""
import argparse
import os
import signal
import struct
import sys

REGISTRY = "/dev/shm/jack-shm-registry"
MAGIC = 0x4A41434B  # "JACK"
# Header: magic, protocol, shm type, registry size, header length, entry
# length (int32 each), then eight server slots that fill the rest of the
# header: pid (int32), then the name ("jack-<uid>:<server name>:", NUL-ended).
HEADER = struct.Struct("<6i")
SLOTS = 8
MIN_SLOT = 4 + 64


def servers():
    try:
        with open(REGISTRY, "rb") as f:
            data = f.read(1 << 16)
    except FileNotFoundError:
        return []
    if len(data) < HEADER.size:
        return []
    magic, _protocol, _type, _size, header_length, _entry = HEADER.unpack_from(data)
    slot = (header_length - HEADER.size) // SLOTS
    if magic != MAGIC or slot < MIN_SLOT or len(data) < header_length:
        sys.exit("jack_registry.py: %s is not a JACK 2 registry this script knows" % REGISTRY)
    found = []
    for i in range(SLOTS):
        at = HEADER.size + i * slot
        (pid,) = struct.unpack_from("<i", data, at)
        if pid == 0:
            continue
        name = data[at + 4:at + slot].split(b"\0", 1)[0].decode("utf-8", "replace")
        found.append((pid, name))
    return found


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def main():
    # Callers stop reading at the first match (grep -q).
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    parser = argparse.ArgumentParser()
    parser.add_argument("--dead", action="store_true")
    parser.add_argument("--prefix")
    args = parser.parse_args()
    mine = "jack-%d:" % os.getuid()
    for pid, name in servers():
        # The entry's name is "jack-<uid>:<server>:"; the server's own name
        # may hold colons itself.
        server = name[len(mine):-1] if name.startswith(mine) and name.endswith(":") else None
        if args.prefix is not None and (server is None or not server.startswith(args.prefix)):
            continue
        live = alive(pid)
        if args.dead and live:
            continue
        print(pid, "alive" if live else "dead", server if server is not None else name)


if __name__ == "__main__":
    main()
