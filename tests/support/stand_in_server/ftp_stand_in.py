#!/usr/bin/python3
"""A stand-in FTP server for tests: one login, a read-only home folder, 127.0.0.1 only.

Prints "READY <port>" when it listens and ends when its standard input closes. Every login
(accepted or refused) and every data-connection mode the client asks for is appended to
<dir>/ftp.log, one line each: "login <user>", "refused <user>", "passive", "active".
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()
    logging.basicConfig(level=logging.WARNING)
    home = os.path.join(args.dir, "home")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, "readme.txt"), "w") as f:
        f.write("quindle\n")
    log_path = os.path.join(args.dir, "ftp.log")

    def log(line):
        with open(log_path, "a") as f:
            f.write(line + "\n")

    class Handler(FTPHandler):
        def on_login(self, username):
            log("login " + username)

        def on_login_failed(self, username, password):
            log("refused " + username)

        def ftp_PASV(self, line):
            log("passive")
            return super().ftp_PASV(line)

        def ftp_EPSV(self, line):
            log("passive")
            return super().ftp_EPSV(line)

        def ftp_PORT(self, line):
            log("active")
            return super().ftp_PORT(line)

        def ftp_EPRT(self, line):
            log("active")
            return super().ftp_EPRT(line)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, home, perm="elr")
    Handler.authorizer = authorizer
    Handler.banner = "stand-in ready"
    Handler.auth_failed_timeout = 0  # a refused login is answered at once
    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]

    def watch_input():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_input, daemon=True).start()
    print("READY %d" % port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
