// The built site served on 127.0.0.1, as a static server would: files only, nothing outside the
// site's folder, a file's .br or .gz sent as it is when the browser takes that encoding (as
// servers that use them do), started and stopped by the tests themselves. Every request it
// receives is logged, whoever in the browser made it (the page, its worklet, its service worker).
// And the Python servers a person would use (the repository's small one, Python's own), started
// on a free port.
import { spawn } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs/promises';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

// The repository, the built site (KX590_SITE names another), and where the tests leave pictures
// of the page for a person to look at.
export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.KX590_SITE || path.join(root, 'build-web');
export const pictures = path.join(root, 'build-web-test');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '': 'text/plain; charset=utf-8',
};

// The check build's program (web/checks/: the numbers' digest beside the program) to serve in
// place of the shipped one; scripts/web.sh builds it into build-wasm/check/. The shipped page
// carries its program's script inline: the check page is the same page asking for the check
// build's script instead, written to a folder of its own that goes when the process ends.
export function checkProgram(root, site) {
  const dir = process.env.KX590_CHECK_BUILD || path.join(root, 'build-wasm/check');
  const shipped = readFileSync(path.join(site, 'index.html'), 'utf8');
  const inline = /<script data-from="kx590\.js">[\s\S]*?<\/script>/;
  if (!inline.test(shipped)) throw new Error(`${site}/index.html carries no program script to replace`);
  const folder = mkdtempSync(path.join(os.tmpdir(), 'kx590-check-page-'));
  process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
  const page = path.join(folder, 'index.html');
  writeFileSync(page, shipped.replace(inline, '<script src="kx590.js"></script>'));
  return { '/': page, '/index.html': page, '/kx590.js': path.join(dir, 'kx590.js'), '/kx590.wasm': path.join(dir, 'kx590.wasm') };
}

async function readable(file) {
  try {
    return (await fs.stat(file)).isFile();
  } catch {
    return false;
  }
}

// `replaced`: a path of the site and the file served for it instead. `maxHeaderSize`: the
// longest request head taken (an address with a long query; Node's own
// limit is 16 KiB, as servers have one). `serveFrom(folder)` puts another build at the same
// address, as a new build put on a server is.
export async function serveSite(root, { port = 0, maxHeaderSize = 16384, replaced = {} } = {}) {
  let base = path.resolve(root);
  const log = [];
  const server = http.createServer({ maxHeaderSize }, async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const entry = { method: request.method, path: url.pathname, search: url.search, status: 0, encoding: null };
    log.push(entry);
    const send = (status, headers, body) => {
      entry.status = status;
      response.writeHead(status, headers).end(body);
    };
    let file = path.resolve(base, '.' + decodeURIComponent(url.pathname));
    if (file !== base && !file.startsWith(base + path.sep)) return send(403);
    if (file === base || url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    if (Object.hasOwn(replaced, url.pathname)) file = replaced[url.pathname];
    if (!(await readable(file))) return send(404);
    const accepted = String(request.headers['accept-encoding'] || '');
    let body = file;
    for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
      if (new RegExp(`\\b${encoding}\\b`).test(accepted) && (await readable(file + suffix))) {
        entry.encoding = encoding;
        body = file + suffix;
        break;
      }
    }
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', Vary: 'Accept-Encoding' };
    if (entry.encoding) headers['Content-Encoding'] = entry.encoding;
    return send(200, headers, await fs.readFile(body));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const address = server.address();
  return {
    url: `http://127.0.0.1:${address.port}/`,
    port: address.port,
    log,
    serveFrom(folder) {
      base = path.resolve(folder);
    },
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

// A Python server started on a free port, its address read from the line it prints: `args`
// after `python3 -u`, `pattern` the port in that line.
export function runPythonServer(root, args, pattern) {
  const child = spawn('python3', ['-u', ...args], { cwd: root, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(`python3 ${args.join(' ')} never said its address`));
    }, 10000);
    child.once('error', reject);
    child.once('exit', () => reject(new Error(`python3 ${args.join(' ')} ended`)));
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const found = line.match(pattern);
      if (!found) return;
      clearTimeout(timer);
      const port = Number(found[1]);
      resolve({ url: `http://127.0.0.1:${port}/`, port, close: () => child.kill() });
    });
  });
}
