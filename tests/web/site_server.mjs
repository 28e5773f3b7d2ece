// The built site served on 127.0.0.1, as `python3 -m http.server -d build-web` would: files only,
// nothing outside the site's folder, started and stopped by the tests themselves.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// The check build's program (web/checks/: the numbers' digest beside the program) to serve in
// place of the shipped one; scripts/web.sh builds it into build-wasm/check/.
export function checkProgram(root) {
  const dir = process.env.KX590_CHECK_BUILD || path.join(root, 'build-wasm/check');
  return { '/kx590.js': path.join(dir, 'kx590.js'), '/kx590.wasm': path.join(dir, 'kx590.wasm') };
}

// `replaced`: a path of the site and the file served for it instead.
export async function serveSite(root, replaced = {}) {
  const base = path.resolve(root);
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = path.resolve(base, '.' + decodeURIComponent(url.pathname));
    if (file !== base && !file.startsWith(base + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    if (file === base || url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    if (Object.hasOwn(replaced, url.pathname)) file = replaced[url.pathname];
    try {
      const body = await fs.readFile(file);
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}
