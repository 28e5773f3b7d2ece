// Headless Chromium driven by puppeteer-core against the site, and the page's screen read back
// from its terminal emulator. Every wait has a deadline.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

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

export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kx590-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic', '--mute-audio', `--user-data-dir=${profile}`,
  ];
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

// A new page at the site, loaded and ready for the start gesture; its console errors collected.
export async function openSite(browser, url) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(message.text());
  });
  page.on('requestfailed', (request) => page.problems.push(`failed: ${request.url()}`));
  await page.goto(url, { waitUntil: 'load', timeout: 30000 });
  await page.waitForFunction(() => window.kx590 && window.kx590.status === 'ready', { timeout: 30000 });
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

// Waits until `row` (1-25) holds `text` from `column` (1-80) on.
export async function waitForText(page, row, column, text, timeout = 10000) {
  try {
    await page.waitForFunction((r, c, t) => {
      const buffer = window.kx590.terminal.buffer.active;
      const line = buffer.getLine(buffer.viewportY + r - 1);
      return line && line.translateToString(false).substr(c - 1, t.length) === t;
    }, { timeout, polling: 20 }, row, column, text);
  } catch (error) {
    const rows = await screenRows(page).catch(() => []);
    throw new Error(`row ${row} column ${column} never showed ${JSON.stringify(text)}; the screen:\n${rows.join('\n')}`);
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

export async function waitForStatus(page, status, timeout = 10000) {
  await page.waitForFunction((s) => window.kx590.status === s, { timeout, polling: 20 }, status);
}

export async function typeText(page, text) {
  for (const ch of text) await page.keyboard.type(ch);
}
