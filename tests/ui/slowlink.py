#!/usr/bin/python3
# slowlink.py DELAY_MS COMMAND [ARGS...] - runs COMMAND (here the tests' ssh)
# with its standard input and error as they are, and passes on what it
# writes to standard output DELAY_MS milliseconds later, as a slow link
# would.  The window's tests use it as ZMIF_SSH_COMMAND's first words to
# see that the window never waits for an answer from another machine.
import os
import subprocess
import sys
import threading
import time
from collections import deque


def main():
    delay = int(sys.argv[1]) / 1000.0
    child = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE)
    held = deque()
    ready = threading.Condition()

    def read():
        while True:
            chunk = os.read(child.stdout.fileno(), 65536)
            with ready:
                held.append((time.monotonic() + delay, chunk))
                ready.notify()
            if not chunk:
                return

    threading.Thread(target=read, daemon=True).start()
    while True:
        with ready:
            while not held:
                ready.wait()
            due, chunk = held.popleft()
        pause = due - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        if not chunk:
            break
        os.write(1, chunk)
    sys.exit(child.wait())


if __name__ == "__main__":
    main()
