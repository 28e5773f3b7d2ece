// Puts the scripts and styles marked data-inline into the page (index.html), each file then leaving
// the site; an inline script keeps the file's name in data-from. On a slow line the page's bytes
// come while the wasm it asks for waits out its request's latency, so the start prompt no longer
// waits for these files' own requests on top. Each inline script's hash goes into the page's
// Content-Security-Policy, which allows no other inline script.
//     node web/inline_page.mjs build-web
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const site = path.resolve(process.argv[2] || 'build-web');
const pagePath = path.join(site, 'index.html');
let page = fs.readFileSync(pagePath, 'utf8');

const hashes = [];
const take = (name, closing) => {
  if (!/^[\w.-]+$/.test(name)) throw new Error(`index.html: ${name} is no file of the site's top folder`);
  const file = path.join(site, name);
  const text = fs.readFileSync(file, 'utf8').trimEnd();
  // Such text would end the element early or change how the page's parser reads it.
  if (text.toLowerCase().includes(closing) || text.includes('<!--')) throw new Error(`${name} cannot be put into the page`);
  fs.rmSync(file);
  return text;
};
let inlined = 0;
page = page.replace(/<link rel="stylesheet" href="([^"]+)" data-inline>/g, (_, name) => {
  inlined++;
  return `<style>${take(name, '</style')}</style>`;
});
page = page.replace(/<script src="([^"]+)" data-inline><\/script>/g, (_, name) => {
  inlined++;
  const text = take(name, '</script');
  hashes.push(`'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`);
  return `<script data-from="${name}">${text}</script>`;
});
if (/<(script|link|style)\b[^>]*\sdata-inline\b/.test(page)) throw new Error('index.html: a data-inline element of another form');

const policy = /(script-src 'self' 'wasm-unsafe-eval')(;)/;
if (hashes.length && !policy.test(page)) throw new Error('index.html: its script-src is not the one expected');
page = page.replace(policy, `$1 ${hashes.join(' ')}$2`);
fs.writeFileSync(pagePath, page);
console.log(`${inlined} files put into the page`);
