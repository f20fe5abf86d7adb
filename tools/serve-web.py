#!/usr/bin/env python3
"""Serves the browser build (dist/web) on 127.0.0.1.

    tools/serve-web.py [--port N] [--dir DIR] [--not-isolated]

The page is served cross-origin isolated (Cross-Origin-Opener-Policy: same-origin and
Cross-Origin-Embedder-Policy: require-corp), which the browser demands before it lets the
engine's worker share memory with its relay: only then does "stop" reach a running search.
--not-isolated leaves those headers out, to see the page as a plain static host serves it.
With --port 0 the system picks a free port. The address is printed on the first line.
"""
import argparse
import functools
import http.server
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".svg": "image/svg+xml",
        ".bin": "application/octet-stream",
    }

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8022)
    parser.add_argument("--dir", default=os.path.join(ROOT, "dist", "web"))
    parser.add_argument("--not-isolated", action="store_true")
    parser.add_argument("--quiet", action="store_true", help="no line for each request")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit(f"{args.dir} holds no index.html: build it first with tools/build-web.sh")
    Handler.isolated = not args.not_isolated
    handler = functools.partial(Handler, directory=args.dir)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.quiet = args.quiet
    host, port = server.server_address[:2]
    print(f"Serving {args.dir} at http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
