#!/usr/bin/env python3
"""A slow link between a program and the terminal it runs in, for bench/terminal_lag.sh.

    slow_link.py RATE BUFFER -- COMMAND...

Runs COMMAND on a terminal of its own (a pty the size of this one) and carries its output to
this terminal at RATE bytes a second, holding up to BUFFER bytes on the way, as an SSH link
with buffers in between would; keys go the other way at once. RATE 0: no limit. Prints the
bytes carried and the seconds it ran on standard error at the end.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
import tty


def main():
    rate, buffer_limit = int(sys.argv[1]), int(sys.argv[2])
    command = sys.argv[sys.argv.index('--') + 1:]
    size = fcntl.ioctl(sys.stdout.fileno(), termios.TIOCGWINSZ, b'\0' * 8)
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    os.kill(pid, signal.SIGWINCH)
    saved = termios.tcgetattr(sys.stdin.fileno())
    tty.setraw(sys.stdin.fileno())
    pending = bytearray()
    carried = 0
    start = last = time.monotonic()
    allowance = 0.0
    open_ = True
    try:
        while open_ or pending:
            readers = [sys.stdin.fileno()]
            if open_ and len(pending) < buffer_limit:
                readers.append(master)
            ready, _, _ = select.select(readers, [], [], 0.005)
            if master in ready:
                try:
                    data = os.read(master, min(65536, buffer_limit - len(pending)))
                except OSError:
                    data = b''
                if not data:
                    open_ = False
                pending += data
            if sys.stdin.fileno() in ready:
                os.write(master, os.read(sys.stdin.fileno(), 1024))
            now = time.monotonic()
            allowance = len(pending) if rate == 0 else min(allowance + (now - last) * rate, rate * 0.05)
            last = now
            n = min(len(pending), int(allowance))
            if n > 0:
                os.write(sys.stdout.fileno(), pending[:n])
                del pending[:n]
                allowance -= n
                carried += n
    finally:
        termios.tcsetattr(sys.stdin.fileno(), termios.TCSADRAIN, saved)
    _, status = os.waitpid(pid, 0)
    print(f'carried {carried} bytes in {time.monotonic() - start:.2f} s', file=sys.stderr)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == '__main__':
    main()
