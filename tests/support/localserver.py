"""Starts a quillon-server for one Python end-to-end test (127.0.0.1, port 0)."""
import os
import subprocess

SA_PASSWORD = "Quillon-Test-1"


class LocalServer:
    def __init__(self, *extra_args):
        args = [os.environ["QUILLON_SERVER"], "--listen", "127.0.0.1", "--port", "0"]
        args += list(extra_args) or ["--memory"]
        env = dict(os.environ, QUILLON_SA_PASSWORD=SA_PASSWORD)
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, env=env, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on "):
            self.proc.kill()
            raise RuntimeError("quillon-server did not start: %r" % line)
        self.host, port = line[len("listening on "):].rsplit(":", 1)
        self.port = int(port)

    def connect(self, user="sa", password=SA_PASSWORD, **kw):
        import pytds
        # pytds gives its first login attempt only 8% of login_timeout: on a loaded
        # machine a hashed-password login needs more than the default's 1.2 s.
        kw.setdefault("login_timeout", 60)
        return pytds.connect(server=self.host, port=self.port, user=user, password=password,
                             autocommit=kw.pop("autocommit", True), **kw)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def start_for_class(case, *extra_args, **connect_kw):
    """From setUpClass: a server and one login for the whole class, both ended after it."""
    case.server = LocalServer(*extra_args)
    case.addClassCleanup(case.server.close)
    case.conn = case.server.connect(**connect_kw)
    case.addClassCleanup(case.conn.close)


def write_freetds_conf(directory, server, charset=None):
    """Writes a freetds.conf naming the server "quillon" (TDS 7.4); returns its path."""
    path = os.path.join(directory, "freetds.conf")
    with open(path, "w") as f:
        f.write("[quillon]\n\thost = 127.0.0.1\n\tport = %d\n\ttds version = 7.4\n" % server.port)
        if charset:
            f.write("\tclient charset = %s\n" % charset)
    return path


def run_freetds_tool(conf, program, *args, input=None, text=True, timeout=60, **env):
    """Runs a FreeTDS tool (named again by the environment variable of its name in capitals)
    as sa on the server that the freetds.conf at conf names "quillon"; returns the process."""
    return subprocess.run([os.environ.get(program.upper(), program), *args, "-S", "quillon",
                           "-U", "sa", "-P", SA_PASSWORD],
                          input=input, capture_output=True, text=text, timeout=timeout,
                          env=dict(os.environ, FREETDSCONF=conf, **env))
