"""Runs a command on a virtual X display of its own: xvfb_display.py WIDTHxHEIGHTxDEPTH COMMAND...

Xvfb picks a free display number itself (-displayfd) and says it once it accepts clients, so
tests started together never share a display (xvfb-run -a can give two of them the same number,
and then the second one's clients are refused). Only local clients reach it."""
import os
import subprocess
import sys
import tempfile


def main():
    screen, command = sys.argv[1], sys.argv[2:]
    read, write = os.pipe()
    log = tempfile.TemporaryFile()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen,
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=log)
    os.close(write)
    try:
        with os.fdopen(read, "rb") as f:
            number = f.readline().strip().decode()  # "" when Xvfb ended first
        if not number:
            server.wait(30)
            log.seek(0)
            print("Xvfb did not start: %s" % log.read().decode(errors="replace"), file=sys.stderr)
            return 1
        env = dict(os.environ, DISPLAY=":" + number)
        env.pop("XAUTHORITY", None)
        return subprocess.run(command, env=env).returncode
    finally:
        server.terminate()
        server.wait(30)
        log.close()


if __name__ == "__main__":
    sys.exit(main())
