#!/usr/bin/env python3
"""Serves the browser build as a host should: each file's gzip copy beside it (made by the build)
where the browser takes gzip, and the two headers that make the page cross-origin isolated, so it
loads the threaded build.

  serve-web.py [--port N] [--single-thread] FOLDER   (--port 0: a free port, printed on stdout)
"""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True

    def end_headers(self):
        if self.isolated:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        # The build's files keep their names from one build to the next: the browser asks again.
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        packed = path + '.gz'
        if 'gzip' not in self.headers.get('Accept-Encoding', '') or not os.path.isfile(packed):
            return super().send_head()
        try:
            f = open(packed, 'rb')
        except OSError:
            return super().send_head()
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Content-Length', str(os.fstat(f.fileno()).st_size))
        self.end_headers()
        return f

    def log_message(self, format, *args):
        sys.stderr.write('%s %s\n' % (self.log_date_time_string(), format % args))


def main():
    parser = argparse.ArgumentParser(description='Serve the browser build on 127.0.0.1.')
    parser.add_argument('folder')
    parser.add_argument('--port', type=int, default=8000)
    parser.add_argument('--single-thread', action='store_true',
                        help='leave out the isolation headers: the page loads the single-threaded build')
    options = parser.parse_args()
    Handler.isolated = not options.single_thread
    handler = functools.partial(Handler, directory=options.folder)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', options.port), handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
