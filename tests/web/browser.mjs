// Headless Chromium driven by puppeteer-core against the site, and the page's screen read back
// from its terminal emulator. Every wait has a deadline.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// KX590_CHROMIUM names the browser; otherwise the first of the usual names on PATH.
export function findChromium() {
  if (process.env.KX590_CHROMIUM) return process.env.KX590_CHROMIUM;
  const names = ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no Chromium found: install Debian\'s chromium or set KX590_CHROMIUM');
}

// `backgrounding: false` for tests: each fresh context is a window of its own, and Chromium may
// take one for hidden behind another and throttle its timers, which is where xterm.js writes to
// its buffer, so a screen drawn in time showed up late. The benchmarks keep Chromium as a person
// has it.
export async function launchBrowser({ backgrounding = true } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kx590-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic', '--mute-audio', `--user-data-dir=${profile}`,
  ];
  if (!backgrounding) {
    args.push('--disable-background-timer-throttling', '--disable-renderer-backgrounding',
              '--disable-backgrounding-occluded-windows');
  }
  // Chromium's sandbox cannot start as root; nobody else needs it off.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    args,
    headless: true,
    timeout: 30000,
    protocolTimeout: 60000,
    defaultViewport: { width: 1000, height: 640 },
  });
  return {
    browser,
    async close() {
      await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page not yet loaded, in a browser context of its own when `fresh` (a first visit), that
// collects its errors in page.problems.
export async function newSitePage(browser, { fresh = false, viewport = null } = {}) {
  const context = fresh ? await browser.createBrowserContext() : null;
  const page = await (context || browser).newPage();
  if (context) page.once('close', () => context.close().catch(() => {}));
  if (viewport) await page.setViewport(viewport);
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(message.text());
  });
  return page;
}

// A new page at the site, loaded, ready for the start gesture and its terminal open; its console
// errors collected.
// `fresh`: in a browser context of its own, as on a first visit (no cache, no service worker),
// closed with the page; `viewport`: the window's size and touch.
export async function openSite(browser, url, { fresh = false, viewport = null } = {}) {
  const page = await newSitePage(browser, { fresh, viewport });
  page.on('requestfailed', (request) => page.problems.push(`failed: ${request.url()}`));
  await page.goto(url, { waitUntil: 'load', timeout: 30000 });
  await page.waitForFunction(() => window.kx590?.status === 'ready' && window.kx590.terminal, { timeout: 30000 });
  return page;
}

// The screen's rows as text, without the blanks at their ends.
export function screenRows(page) {
  return page.evaluate(() => {
    const buffer = window.kx590.terminal.buffer.active;
    const rows = [];
    for (let y = 0; y < 25; y++) rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true).replace(/ +$/, ''));
    return rows;
  });
}

// A wait's bound: generous, for a page started beside other builds; a passing run never
// reaches it. A predicate that throws stops puppeteer's polling for good, and the wait then runs
// out its bound however the page goes on: each reads what may not be there yet (a page just
// reloaded, a terminal not yet open) through `?.`.
export const patience = 30000;

// Waits until `row` (1-25) holds `text` from `column` (1-80) on.
export async function waitForText(page, row, column, text, timeout = patience) {
  try {
    await page.waitForFunction((r, c, t) => {
      const buffer = window.kx590?.terminal?.buffer.active;
      if (!buffer) return false;
      const line = buffer.getLine(buffer.viewportY + r - 1);
      return line && line.translateToString(false).substr(c - 1, t.length) === t;
    }, { timeout, polling: 20 }, row, column, text);
  } catch (error) {
    const rows = await screenRows(page).catch(() => []);
    throw new Error(`row ${row} column ${column} never showed ${JSON.stringify(text)} (${error.message}); the screen:\n${rows.join('\n')}`);
  }
}

// The PC colours of a cell, as the page shows them: [foreground, background] in #rrggbb.
export function cellColours(page, row, column) {
  return page.evaluate((r, c) => {
    const buffer = window.kx590.terminal.buffer.active;
    const cell = buffer.getLine(buffer.viewportY + r - 1).getCell(c - 1);
    const hex = (rgb, isDefault) => (isDefault ? 'default' : '#' + rgb.toString(16).padStart(6, '0'));
    return [hex(cell.getFgColor(), cell.isFgDefault()), hex(cell.getBgColor(), cell.isBgDefault())];
  }, row, column);
}

// Waits until the menu's bar stands on `entry` (1-12).
export function barOn(page, entry) {
  return page.waitForFunction(
    (row) => window.kx590?.terminal?.buffer.active.getLine(row).getCell(9).getBgColor() === 0xaaaaaa,
    { timeout: patience, polling: 20 }, entry + 3);
}

// Closes a page that had no error in it (page.problems, as openSite collects them).
export async function closeClean(page) {
  assert.deepEqual(page.problems, [], 'errors in the page');
  await page.close();
}

// Holds back the page's requests for `pathname` until the returned function is called; the
// others go as ever.
export async function holdBack(page, pathname) {
  await page.setRequestInterception(true);
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === pathname) held.then(() => request.continue());
    else request.continue();
  });
  return release;
}

export async function waitForStatus(page, status, timeout = patience) {
  await page.waitForFunction((s) => window.kx590?.status === s, { timeout, polling: 20 }, status);
}

export async function typeText(page, text) {
  for (const ch of text) await page.keyboard.type(ch);
}

// CPU time (ms) of the browser and each of its processes (renderers, GPU, audio, network): by
// process id, a map of thread id to time.
export function browserCpu(browser) {
  const root = browser.process().pid;
  const children = new Map();
  const times = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;  // gone
    }
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    // Each thread's time on a CPU, in nanoseconds (schedstat), finer than the stat's ticks.
    const threads = new Map();
    try {
      for (const task of fs.readdirSync(`/proc/${name}/task`)) {
        threads.set(task, Number(fs.readFileSync(`/proc/${name}/task/${task}/schedstat`, 'utf8').split(' ')[0]) / 1e6);
      }
    } catch {
      // gone meanwhile
    }
    times.set(Number(name), threads);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
  }
  const out = new Map();
  const queue = [root];
  while (queue.length) {
    const pid = queue.pop();
    out.set(pid, times.get(pid) || new Map());
    queue.push(...(children.get(pid) || []));
  }
  return out;
}

// The browser's CPU time (ms) since `before` (browserCpu), over the processes alive now, in all
// and by kind of process (browser, renderer, gpu-process, utility:AudioService, ...).
export function browserCpuSince(browser, before) {
  let total = 0;
  const kinds = {};
  for (const [pid, threads] of browserCpu(browser)) {
    // Over the threads alive at the end (a thread that ended meanwhile takes its time along).
    let spent = 0;
    const earlier = before.get(pid) || new Map();
    for (const [tid, ms] of threads) spent += ms - (earlier.get(tid) || 0);
    total += spent;
    let kind = 'gone';
    try {
      const line = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = line.match(/--type=([\w-]+)/);
      const sub = line.match(/--utility-sub-type=([\w.]+)/);
      kind = (type ? type[1] : 'browser') + (sub ? `:${sub[1].split('.').pop()}` : '');
    } catch {
      // gone meanwhile
    }
    kinds[kind] = (kinds[kind] || 0) + spent;
  }
  return { total, kinds };
}
