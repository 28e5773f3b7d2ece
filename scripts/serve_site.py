#!/usr/bin/env python3
"""Serves the built page (build-web/) on 127.0.0.1, sending each file's .br or .gz copy as it is,
with its Content-Encoding, to a browser that takes that encoding: a first visit then moves about
a quarter of the bytes that plain `python3 -m http.server` sends. Standard Python only.

    python3 scripts/serve_site.py [--port 8000] [--bind 127.0.0.1] [folder]
"""
import argparse
import functools
import http.server
import os
import re
import sys

ENCODINGS = (('br', '.br'), ('gzip', '.gz'))
PRELOAD = re.compile(r'<link\s+rel="preload"([^>]*)>')
ATTRIBUTE = re.compile(r'\s([a-z]+)(?:="([^"]*)")?')


def preload_header(page):
    """The page's <link rel="preload"> elements as one Link header's value, or None: with the
    header, a browser asks for them as soon as the page's headers arrive, before its body is read."""
    try:
        with open(page, encoding='utf-8') as text:
            html = text.read()
    except OSError:
        return None
    links = []
    for attributes in PRELOAD.findall(html):
        found = dict(ATTRIBUTE.findall(attributes))
        if 'href' not in found or 'as' not in found or re.search(r'[\s<>,;"]', found['href']):
            continue
        link = '<%s>; rel=preload; as=%s' % (found['href'], found['as'])
        if found.get('type'):
            link += '; type="%s"' % found['type']
        if 'crossorigin' in found:
            link += '; crossorigin'
        links.append(link)
    return ', '.join(links) or None


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.js': 'text/javascript; charset=utf-8',
        '.html': 'text/html; charset=utf-8',
        '.css': 'text/css; charset=utf-8',
        '.wasm': 'application/wasm',
        '.webmanifest': 'application/manifest+json',
    }

    def send_head(self):
        path = self.translate_path(self.path)
        self.page = None
        if os.path.isdir(path):
            if not self.path.split('?', 1)[0].endswith('/'):
                return super().send_head()  # the redirect to the folder's address
            path = os.path.join(path, 'index.html')
        if path.endswith('.html') and os.path.isfile(path):
            self.page = path
        accepted = self.headers.get('Accept-Encoding', '')
        for encoding, suffix in ENCODINGS:
            if re.search(r'\b%s\b' % encoding, accepted) and os.path.isfile(path + suffix) and os.path.isfile(path):
                return self.send_copy(path, path + suffix, encoding)
        return super().send_head()

    def send_copy(self, path, copy, encoding):
        try:
            body = open(copy, 'rb')
        except OSError:
            self.send_error(404, 'File not found')
            return None
        size = os.fstat(body.fileno()).st_size
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', encoding)
        self.send_header('Content-Length', str(size))
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Last-Modified', self.date_time_string(int(os.path.getmtime(copy))))
        self.end_headers()
        return body

    def end_headers(self):
        # Every file is asked again (a 304 when unchanged): a new build is never mixed with an old one.
        self.send_header('Cache-Control', 'no-cache')
        if getattr(self, 'page', None):
            links = preload_header(self.page)
            if links:
                self.send_header('Link', links)
        super().end_headers()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description='Serve the built page with its compressed copies.')
    parser.add_argument('folder', nargs='?', default=os.path.join(root, 'build-web'))
    parser.add_argument('--port', type=int, default=8000)
    parser.add_argument('--bind', default='127.0.0.1', help='the address to listen on (default 127.0.0.1, this machine only)')
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, 'index.html')):
        sys.exit(f'no site in {args.folder}: build it with bash scripts/web.sh')
    handler = functools.partial(SiteHandler, directory=args.folder)
    with http.server.ThreadingHTTPServer((args.bind, args.port), handler) as server:
        print(f'Serving {args.folder} at http://{args.bind}:{server.server_address[1]}/ (Ctrl+C stops)', flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == '__main__':
    main()
