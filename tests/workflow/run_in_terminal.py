#!/usr/bin/env python3
"""Runs a command with a pseudo-terminal as its standard output and error, as
a user's terminal would be, and keeps everything it wrote.

usage: run_in_terminal.py TRANSCRIPT [--interrupt-on TEXT] -- COMMAND ARGS...

The transcript file receives the bytes the command wrote. With
--interrupt-on, SIGINT goes to the command once TEXT has appeared in what it
wrote. The exit status is the command's (128 + N when signal N ended it).
"""
import os
import pty
import signal
import sys


def main():
    args = sys.argv[1:]
    transcript = args.pop(0)
    interrupt_on = None
    if args and args[0] == "--interrupt-on":
        interrupt_on = args[1].encode()
        args = args[2:]
    if not args or args[0] != "--":
        sys.exit(__doc__)
    command = args[1:]

    pid, fd = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    data = b""
    interrupted = False
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: the command closed its side
            break
        if not chunk:
            break
        data += chunk
        if interrupt_on is not None and not interrupted and interrupt_on in data:
            os.kill(pid, signal.SIGINT)
            interrupted = True
    _, status = os.waitpid(pid, 0)
    with open(transcript, "wb") as f:
        f.write(data)
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
