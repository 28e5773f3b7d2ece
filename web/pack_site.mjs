// Finishes the site that scripts/web.sh lays out: the page's icons (drawn here, so nothing but
// this file makes them), the service worker's list of the site's files and its version, and a
// .gz and a .br beside each file for servers that send them as they are.
//     node web/pack_site.mjs build-web
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const site = path.resolve(process.argv[2] || 'build-web');

// A PNG of RGB pixels: signature, header, one compressed data chunk, end.
function png(width, height, pixel) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'ascii');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(pixel(x, y), y * (width * 3 + 1) + 1 + x * 3);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// The icon on a 16 x 16 grid: "KX" in the screen's grey on black over the menu's bar.
const grid = [
  '................',
  '................',
  '................',
  '..#...#..#...#..',
  '..#..#...#...#..',
  '..#.#.....#.#...',
  '..##.......#....',
  '..#.#.....#.#...',
  '..#..#...#...#..',
  '..#...#..#...#..',
  '................',
  '................',
  '..############..',
  '..############..',
  '................',
  '................',
];
const grey = [0xaa, 0xaa, 0xaa];
const black = [0, 0, 0];
for (const size of [192, 512]) {
  const cell = size / 16;
  fs.writeFileSync(path.join(site, `icon-${size}.png`),
    png(size, size, (x, y) => (grid[Math.floor(y / cell)][Math.floor(x / cell)] === '#' ? grey : black)));
}

// Every file of the site, the service worker's own aside.
const files = [];
(function walk(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full);
    else if (!/\.(gz|br)$/.test(entry.name)) files.push(path.relative(site, full).split(path.sep).join('/'));
  }
})(site);
const worker = 'service_worker.js';
const cached = files.filter((name) => name !== worker);
const hash = crypto.createHash('sha256');
for (const name of cached) hash.update(name).update('\0').update(fs.readFileSync(path.join(site, name)));
const workerPath = path.join(site, worker);
const filled = fs.readFileSync(workerPath, 'utf8')
  .replace('@VERSION@', hash.digest('hex').slice(0, 16))
  .replace('/* @FILES@ */', cached.map((name) => `'${name}'`).join(', '));
if (filled.includes('@VERSION@') || filled.includes('@FILES@')) throw new Error(`${worker}: its placeholders are missing`);
fs.writeFileSync(workerPath, filled);

// Compressed copies, for servers that send a file's .br or .gz as it is.
for (const name of files) {
  const body = fs.readFileSync(path.join(site, name));
  fs.writeFileSync(path.join(site, `${name}.gz`), zlib.gzipSync(body, { level: 9 }));
  fs.writeFileSync(path.join(site, `${name}.br`), zlib.brotliCompressSync(body, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length },
  }));
}
console.log(`${files.length} files, each with its .gz and .br`);
