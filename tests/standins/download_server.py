#!/usr/bin/env python3
"""The two download locations of the test deployment, on loopback, and a control port.

The test prefix reaches both locations through this server's proxy port (127.0.0.1,
--proxy-port, any free one by default): a CONNECT to localhost:<--cdn-port> opens a TLS
tunnel to "cdn", one to localhost:<--server-port> a tunnel to "server". Nothing listens on
those two ports; they only name the locations, as the test deployment's URLs do. Any other
CONNECT, and a CONNECT to a location in mode "refuse", is reset at once: no request leaves
this machine. Each location serves one path and answers it according to its mode; a
plain-HTTP control listener on 127.0.0.1 (--control-port, any free one by default) lets a
test choose the modes and read which requests were served:

  GET /modes?cdn=MODE&server=MODE   either may be left out -> 200 "ok" (400 for a bad mode)
  GET /reset                        both locations "exact", request log cleared, held
                                    connections let go -> 200 "ok"
  GET /requests                     one line per HTTPS request since the last reset:
                                    "<location> <method> <path> <mode> <bytes sent>"

Once both listen, the ports they got are written to --ports-file as shell assignments
(proxy_port=N, control_port=N).
Modes: exact, plus1, minus1, swapped, notfound, refuse, nolength, trickle, size:N, slow,
stall, noanswer, cut (see the handler below). "slow" sends the archive in pieces five
seconds apart, forty seconds in all. "stall" sends the headers and a tenth of the archive,
then nothing, with the connection left open; "noanswer" completes the TLS handshake, reads
the request and never answers; both hold the connection until the client closes it, a
/reset, or HOLD_SECONDS, on the request's own thread, so other requests, the control port
and the shutdown go on meanwhile. "cut" announces the whole archive, sends half of it and
closes the connection. Other paths of a location answer 404.
Python's standard library only.
"""
import argparse
import http.server
import os
import random
import select
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse

LOCATIONS = ("cdn", "server")
FIXED_MODES = ("exact", "plus1", "minus1", "swapped", "notfound", "refuse", "nolength", "trickle",
               "slow", "stall", "noanswer", "cut")
MAX_GENERATED_SIZE = 1 << 30
NOT_FOUND_BODY = b"404 Not Found\n"
CHUNK = 64 * 1024
TRICKLE_CHUNKS = 48          # the archive in this many pieces ...
TRICKLE_PAUSE_SECONDS = 0.04  # ... each after this pause: about two seconds in all
SLOW_CHUNKS = 8               # "slow": the archive in this many pieces ...
SLOW_PAUSE_SECONDS = 5        # ... each after this pause: forty seconds, never silent long
SOCKET_TIMEOUT_SECONDS = 60
STALL_FRACTION = 10          # "stall" sends this fraction of the archive: a tenth
HOLD_SECONDS = 300           # longest a held connection stays open without a reset
HOLD_POLL_SECONDS = 0.2
MAX_CONNECT_HEAD = 8192
REFUSE_DELAY_SECONDS = 0.3


def valid_mode(mode):
    if mode in FIXED_MODES:
        return True
    if mode.startswith("size:") and mode[5:].isdigit():
        return 0 <= int(mode[5:]) <= MAX_GENERATED_SIZE
    return False


def pseudo_random_chunks(size, seed):
    """size deterministic pseudo-random bytes, in chunks of CHUNK bytes."""
    generator = random.Random(seed)
    left = size
    while left > 0:
        piece = min(CHUNK, left)
        yield generator.randbytes(piece)
        left -= piece


def split(data, pieces):
    step = max(1, -(-len(data) // pieces))
    return [data[i:i + step] for i in range(0, len(data), step)]


class State:
    """Modes, request log and both locations; shared by all threads."""

    def __init__(self, archive, log_file):
        self.archive = archive
        self.swapped = b"".join(pseudo_random_chunks(len(archive), "swapped"))
        self.lock = threading.Lock()
        self.modes = dict.fromkeys(LOCATIONS, "exact")
        self.requests = []
        self.log_file = log_file
        self.locations = {}
        self.released = threading.Event()  # set by a reset: held connections let go

    def log(self, text):
        with self.lock:
            self.log_file.write(f"{time.strftime('%H:%M:%S')} {text}\n")
            self.log_file.flush()

    def mode(self, location):
        with self.lock:
            return self.modes[location]

    def record(self, location, method, path, mode, sent, released):
        """Logs a request, unless a reset came since it began: a connection held across a
        reset belongs to the test before it."""
        with self.lock:
            if released is self.released:
                self.requests.append(f"{location} {method} {path} {mode} {sent}")

    def set_modes(self, changes):
        with self.lock:
            self.modes.update(changes)

    def reset(self):
        with self.lock:
            self.requests.clear()
            released, self.released = self.released, threading.Event()
        released.set()
        self.set_modes(dict.fromkeys(LOCATIONS, "exact"))

    def release_event(self):
        with self.lock:
            return self.released


class DownloadHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VorlenTestServer"
    sys_version = ""

    def log_message(self, format, *args):
        self.server.state.log(f"{self.server.location} {self.client_address[0]} {format % args}")

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_GET(self):
        self.answer(send_body=True)

    def answer(self, send_body):
        state = self.server.state
        location = self.server.location
        mode = state.mode(location)
        released = state.release_event()
        sent = 0
        try:
            sent = self.respond(state, location, mode, send_body)
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError) as error:
            sent = getattr(error, "vorlen_sent", sent)
            self.close_connection = True
            state.log(f"{location} client dropped the connection: {error!r}")
        finally:
            state.record(location, self.command, self.path, mode, sent, released)

    def respond(self, state, location, mode, send_body):
        path = urllib.parse.urlsplit(self.path).path
        if path != state.locations[location].path or mode == "notfound":
            return self.send_whole(404, NOT_FOUND_BODY, send_body, "text/plain")
        archive = state.archive
        if mode == "exact":
            return self.send_whole(200, archive, send_body)
        if mode == "plus1":
            return self.send_whole(200, archive + b"\0", send_body)
        if mode == "minus1":
            return self.send_whole(200, archive[:-1], send_body)
        if mode == "swapped":
            return self.send_whole(200, state.swapped, send_body)
        if mode == "nolength":
            self.close_connection = True
            return self.send_chunks(200, None, [archive], send_body)
        if mode == "trickle":
            return self.send_chunks(200, len(archive), split(archive, TRICKLE_CHUNKS), send_body,
                                    pause=TRICKLE_PAUSE_SECONDS)
        if mode == "slow":
            return self.send_chunks(200, len(archive), split(archive, SLOW_CHUNKS), send_body,
                                    pause=SLOW_PAUSE_SECONDS)
        if mode.startswith("size:"):
            size = int(mode[5:])
            return self.send_chunks(200, size, pseudo_random_chunks(size, size), send_body)
        if mode == "stall":
            sent = self.send_chunks(200, len(archive), [archive[:len(archive) // STALL_FRACTION]], send_body)
            self.close_connection = True
            self.hold(state)
            return sent
        if mode == "noanswer":
            self.close_connection = True
            self.hold(state)
            return 0
        if mode == "cut":
            sent = self.send_chunks(200, len(archive), [archive[:len(archive) // 2]], send_body)
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return sent
        # "refuse" resets new tunnels; a request on a tunnel kept alive from before gets no
        # answer, the connection is dropped.
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)
        return 0

    def hold(self, state):
        """Silence with the connection open, until the client closes it, a reset or HOLD_SECONDS."""
        released = state.release_event()
        # Wine's wininet keeps the socket of an aborted download open until the process
        # ends, so the reset after each test is what usually lets go.
        deadline = time.monotonic() + HOLD_SECONDS
        while not released.is_set() and time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], HOLD_POLL_SECONDS)
            try:
                closed = readable and not self.connection.recv(CHUNK)
            except OSError:
                closed = True
            if closed:
                state.log(f"{self.server.location} client closed a held connection")
                return
        state.log(f"{self.server.location} held connection let go")

    def send_whole(self, status, body, send_body, content_type="application/zip"):
        return self.send_chunks(status, len(body), [body], send_body, content_type)

    def send_chunks(self, status, length, chunks, send_body, content_type="application/zip", pause=0.0):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is None:
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(length))
        # Every download must reach this server; a cached copy would hide the mode.
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        sent = 0
        if not send_body:
            return sent
        for chunk in chunks:
            if pause:
                time.sleep(pause)
            try:
                self.wfile.write(chunk)
                self.wfile.flush()
            except OSError as error:
                error.vorlen_sent = sent
                raise
            sent += len(chunk)
        return sent


class Location:
    """One HTTPS location: the port that names it in a CONNECT, and the one path it serves."""

    def __init__(self, name, port, path, state):
        self.name, self.port, self.path = name, port, path
        # What DownloadHandler reads from its "server".
        self.location, self.state = name, state


def reset(connection):
    # An RST and no FIN before it (closed here, before socketserver's shutdown(SHUT_WR)):
    # after a FIN, URLDownloadToFileW reports success with an empty file.
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


class TunnelHandler(socketserver.BaseRequestHandler):
    """A CONNECT to localhost:<location port> becomes a TLS connection to that location."""

    def handle(self):
        state = self.server.state
        self.request.settimeout(SOCKET_TIMEOUT_SECONDS)
        head = b""
        try:
            while b"\r\n\r\n" not in head and len(head) < MAX_CONNECT_HEAD:
                piece = self.request.recv(4096)
                if not piece:
                    return
                head += piece
        except OSError:
            return
        words = head.split(b"\r\n", 1)[0].decode("latin-1").split()
        target = words[1] if len(words) == 3 and words[0] == "CONNECT" else ""
        location = next((place for place in state.locations.values()
                         if target == f"localhost:{place.port}"), None)
        if location is None or state.mode(location.name) == "refuse":
            state.log(f"proxy: {' '.join(words[:2])!r} reset")
            # Wine reports the reset as a failed download only to a client that already
            # waits for the answer; one that reads later finds a plain end of stream and
            # an empty "success". Other hosts need no delay: an empty file fails as well.
            if location is not None:
                time.sleep(REFUSE_DELAY_SECONDS)
            reset(self.request)
            return
        try:
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            # The handshake runs on the tunnel's own thread, so a stalled client holds up
            # nobody else.
            tunnel = self.server.context.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            state.log(f"{location.name} {self.client_address[0]} handshake failed: {error}")
            return
        try:
            DownloadHandler(tunnel, self.client_address, location)
        except Exception as error:
            state.log(f"{location.name} {self.client_address[0]} error: {error!r}")
        finally:
            try:
                tunnel.close()
            except OSError:
                pass


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    request_queue_size = 64


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        self.server.state.log(f"control {format % args}")

    def do_GET(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if url.path == "/modes":
            changes = {name: query[name][-1] for name in LOCATIONS if name in query}
            bad = [mode for mode in changes.values() if not valid_mode(mode)]
            if bad or set(query) - set(LOCATIONS):
                return self.reply(400, f"bad modes: {url.query}\n")
            state.set_modes(changes)
            state.log(f"modes now {state.modes}")
            return self.reply(200, "ok")
        if url.path == "/reset":
            state.reset()
            return self.reply(200, "ok")
        if url.path == "/requests":
            with state.lock:
                lines = "".join(line + "\n" for line in state.requests)
            return self.reply(200, lines)
        return self.reply(404, "unknown control request\n")

    def reply(self, status, text):
        body = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class ControlServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--archive", required=True)
    parser.add_argument("--cdn-port", type=int, required=True)
    parser.add_argument("--server-port", type=int, required=True)
    parser.add_argument("--proxy-port", type=int, default=0)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--cdn-path", required=True)
    parser.add_argument("--server-path", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ports-file", required=True)
    args = parser.parse_args()

    with open(args.archive, "rb") as f:
        archive = f.read()
    log_file = open(args.log, "a", encoding="utf-8")
    state = State(archive, log_file)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    for name, port, path in (("cdn", args.cdn_port, args.cdn_path),
                             ("server", args.server_port, args.server_path)):
        state.locations[name] = Location(name, port, path, state)

    proxy = ProxyServer(("127.0.0.1", args.proxy_port), TunnelHandler)
    proxy.state, proxy.context = state, context
    threading.Thread(target=proxy.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    control = ControlServer(("127.0.0.1", args.control_port), ControlHandler)
    control.state = state
    ports = f"proxy_port={proxy.server_address[1]}\ncontrol_port={control.server_address[1]}\n"
    # Written whole under another name first: a reader never sees half of it.
    with open(args.ports_file + ".part", "w", encoding="utf-8") as f:
        f.write(ports)
    os.replace(args.ports_file + ".part", args.ports_file)
    state.log(f"ready: archive of {len(archive)} bytes, {ports.strip()}".replace("\n", ", "))
    control.serve_forever()


if __name__ == "__main__":
    main()
