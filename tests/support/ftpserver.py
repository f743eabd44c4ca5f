# Loopback FTP server for the tests of the FTP client and the document store.
# Usage: ftpserver.py ROOT USER PASSWORD [--no-mlsd] [--no-auth-delay] [--slow]
#   --no-mlsd        the server lists with LIST only
#   --no-auth-delay  a refused login is answered at once (no 3 s pause)
#   --slow           uploads are received slowly enough to be interrupted
# Listens on 127.0.0.1 on a free port and prints that port once ready.
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password = sys.argv[1:4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "test server"
    options = sys.argv[4:]
    if "--no-mlsd" in options:
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "MLSD"}
    if "--no-auth-delay" in options:
        Handler.auth_failed_timeout = 0
    if "--slow" in options:
        class Slow(ThrottledDTPHandler):
            read_limit = 128 * 1024
        Handler.dtp_handler = Slow
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
