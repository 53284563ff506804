#!/usr/bin/env python3
"""A scripted HTTP(S) peer for the updater tests, on loopback.

Routes come from a JSON file read again on every request, so a test can change them
while the server runs. Each request is appended to a JSON-lines log (path and headers).
The first line on standard output is the port.

Route fields: status, reason, headers {name: value}, body (text) or body_file, delay
(seconds before the answer), stall (seconds to wait after the headers, before the body),
chunks (the body sent in that many pieces), cut (declare the full length, send half and
close), content_length (the header's text instead of the real length; null: none),
redirect (a Location to answer 302 with).

With --proxy it is a forward proxy instead: absolute-form GETs and CONNECT tunnels.
"""
import argparse, json, os, select, socket, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def log_request(path, handler, target):
    with open(path, "a") as f:
        f.write(json.dumps({"path": target, "method": handler.command,
                            "headers": {k.lower(): v for k, v in handler.headers.items()}}) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        log_request(self.server.log_path, self, self.path)
        with open(self.server.routes_path) as f:
            routes = json.load(f)
        # A server must take the absolute form too (Wine's WinHTTP sends it through a tunnel).
        from urllib.parse import urlsplit
        route = routes.get(urlsplit(self.path).path, {"status": 404})
        time.sleep(route.get("delay", 0))
        if "redirect" in route:
            self.send_response(302)
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode()
        status = route.get("status", 200)
        self.send_response(status, route.get("reason"))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        length = route.get("content_length", str(len(body)))
        if length is not None:
            self.send_header("Content-Length", length)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        time.sleep(route.get("stall", 0))
        if route.get("cut"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        pieces = max(1, route.get("chunks", 1))
        step = max(1, (len(body) + pieces - 1) // pieces)
        for i in range(0, len(body), step):
            self.wfile.write(body[i:i + step])
            self.wfile.flush()
            if pieces > 1:
                time.sleep(0.05)
        self.close_connection = True


class ProxyHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_CONNECT(self):
        log_request(self.server.log_path, self, self.path)
        host, port = self.path.rsplit(":", 1)
        upstream = socket.create_connection((host, int(port)))
        self.send_response(200, "Connection Established")
        self.end_headers()
        self.wfile.flush()
        sockets = [self.connection, upstream]
        while True:
            readable, _, _ = select.select(sockets, [], [], 10)
            if not readable:
                break
            for s in readable:
                data = s.recv(65536)
                if not data:
                    upstream.close()
                    return
                (upstream if s is self.connection else self.connection).sendall(data)

    def do_GET(self):
        log_request(self.server.log_path, self, self.path)
        from urllib.parse import urlsplit
        target = urlsplit(self.path)
        upstream = socket.create_connection((target.hostname, target.port or 80))
        path = target.path + ("?" + target.query if target.query else "")
        lines = [f"GET {path} HTTP/1.1"]
        for k, v in self.headers.items():
            if k.lower() not in ("proxy-connection", "connection"):
                lines.append(f"{k}: {v}")
        lines.append("Connection: close")
        upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        while True:
            data = upstream.recv(65536)
            if not data:
                break
            self.connection.sendall(data)
        upstream.close()
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes")
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--proxy", action="store_true")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), ProxyHandler if args.proxy else Handler)
    server.daemon_threads = True
    server.routes_path = args.routes
    server.log_path = args.log
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Ends with the test that started it.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
