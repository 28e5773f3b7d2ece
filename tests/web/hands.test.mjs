// The page as its users hold it, in headless Chromium: no start gesture lost while it loads, a
// whole conversion by taps on a phone in both orientations (and the screen readable with the
// device keyboard up), the keyboard alone, and an update that runs the new build whole.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { barOn, closeClean, delay, holdBack, newSitePage, openSite, waitForStatus, waitForText, patience } from './browser.mjs';
import { texts } from './screen_texts.mjs';
import { checkProgram, pictures, root, serveSite, site } from './site_server.mjs';
import { siteInBrowser } from './site_fixture.mjs';

let server;
let chromium;
siteInBrowser(site, (served, browser) => {
  server = served;
  chromium = browser;
});
before(() => fs.mkdirSync(pictures, { recursive: true }));

// A page in a browser context of its own (a first visit), not yet loaded.
const freshPage = (viewport = null) => newSitePage(chromium.browser, { fresh: true, viewport });

const activeId = (page) => page.evaluate(() => (document.activeElement === window.kx590.terminal?.textarea
  ? 'terminal' : document.activeElement.id || document.activeElement.tagName));

describe('no start gesture is lost', { timeout: 300000 }, () => {
  test('a click at the load event starts the program, 10 of 10 fresh loads', async () => {
    for (let run = 1; run <= 10; run++) {
      const page = await freshPage();
      await page.goto(server.url, { waitUntil: 'load', timeout: 30000 });
      await page.click('#overlay');
      await waitForStatus(page, 'running', 30000).catch(() => assert.fail(`run ${run}: the click was lost`));
      await page.waitForFunction(() => Boolean(window.kx590?.terminal), { timeout: patience });
      await waitForText(page, 15, 63, texts.anyKey);
      await closeClean(page);
    }
  });

  test('a key at DOMContentLoaded starts the program, 10 of 10 fresh loads', async () => {
    for (let run = 1; run <= 10; run++) {
      const page = await freshPage();
      await page.goto(server.url, { waitUntil: 'domcontentloaded', timeout: 30000 });
      await page.keyboard.press('Space');
      await waitForStatus(page, 'running', 30000).catch(() => assert.fail(`run ${run}: the key was lost`));
      await page.waitForFunction(() => Boolean(window.kx590?.terminal), { timeout: patience });
      await waitForText(page, 15, 63, texts.anyKey);
      // The key that started it went to no one else: the terminal has the keys.
      assert.equal(await activeId(page), 'terminal');
      await closeClean(page);
    }
  });

  test('a key pressed before the program\'s script has arrived is kept, and starts it', async () => {
    // The shipped page carries the program's script; the check page asks for it, and the server's
    // end holds it back: the page is shown, not yet set up.
    const own = await serveSite(site, { replaced: checkProgram(root, site) });
    try {
      const page = await freshPage();
      const release = await holdBack(page, '/kx590.js');
      const loaded = page.goto(own.url, { waitUntil: 'load', timeout: 30000 });
      await page.waitForFunction(() => window.kx590 === undefined && document.getElementById('overlay') !== null,
                                 { timeout: patience, polling: 20 });
      await page.keyboard.press('Enter');
      release();
      await loaded;
      await waitForStatus(page, 'running', 30000);
      await waitForText(page, 15, 63, texts.anyKey);
      await closeClean(page);
    } finally {
      await own.close();
    }
  });
});

// The conversion of -1.5E2 by entry 12 (Réaumur to Fahrenheit), by taps on the page's keys:
// no key event, no device keyboard. Then the screen with the device keyboard up (the window
// shrunk as the keyboard shrinks it): still readable, the cursor's row in sight, and the keyboard
// let down when Enter ends the line.
for (const [width, height, shrunk] of [[360, 740, 400], [740, 360, 180]]) {
  const name = `${width}x${height}`;
  test(`a phone at ${width} x ${height}, by thumb: a whole conversion by taps; the device keyboard up and down`, { timeout: 120000 }, async () => {
    const viewport = { width, height, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
    const page = await freshPage(viewport);
    await page.evaluateOnNewDocument(() => {
      window.counted = { keys: 0, typingFocus: 0 };
      document.addEventListener('keydown', () => { window.counted.keys++; }, true);
      document.addEventListener('focusin', (event) => {
        if (event.target.classList && event.target.classList.contains('xterm-helper-textarea')) window.counted.typingFocus++;
      });
    });
    await page.goto(server.url, { waitUntil: 'load', timeout: 30000 });
    await page.waitForFunction(() => window.kx590?.status === 'ready' && window.kx590.terminal, { timeout: 30000 });
    const font = await page.evaluate(() => window.kx590.fontSize);
    assert.ok(font >= (width > height ? 9 : 7), `${name}: a ${font} px font`);
    if (width > height) {
      // The keys beside the screen, not under it.
      const [screen, keys] = await page.evaluate(() => ['machine', 'keys'].map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      }));
      assert.ok(keys.left >= screen.right && keys.top < screen.bottom, `${name}: the keys at ${JSON.stringify(keys)}, the screen at ${JSON.stringify(screen)}`);
    }
    const tapKey = (key) => page.tap(`#keys button[data-key="${key}"]`);

    await page.tap('#overlay');
    await waitForText(page, 15, 63, texts.anyKey);
    assert.match(await page.$eval('#status', (e) => e.textContent), /^Running\. Tap the on-screen keys/);
    await tapKey('enter');
    await waitForText(page, 19, 27, texts.menuHint);
    for (let i = 1; i < 12; i++) await tapKey('down');
    await barOn(page, 12);
    await tapKey('enter');
    await waitForText(page, 2, 1, texts.reaumurPrompt);
    for (const key of ['-', '1', '.', '5', 'E', '2']) await tapKey(key);
    await waitForText(page, 2, 1, `${texts.reaumurPrompt}-1.5E2`);
    await tapKey('enter');
    await waitForText(page, 5, 1, `${texts.fahrenheitLabel} -305.5 `);
    await page.screenshot({ path: path.join(pictures, `thumb-${name}.png`) });
    assert.deepEqual(await page.evaluate(() => window.counted), { keys: 0, typingFocus: 0 }, 'a key event or the device keyboard');

    // Again, with the device keyboard: up (the window shrinks), a digit typed by it, Enter.
    await tapKey('y');
    await waitForText(page, 19, 27, texts.menuHint);
    await barOn(page, 12);
    await tapKey('enter');
    await waitForText(page, 2, 1, texts.reaumurPrompt);
    await page.tap('#type-button');
    assert.equal(await activeId(page), 'terminal');
    await page.setViewport({ ...viewport, height: shrunk });
    const inSight = () => page.evaluate(() => {
      const term = window.kx590.terminal;
      const box = term.element.querySelector('.xterm-screen').getBoundingClientRect();
      const top = box.top + term.buffer.active.cursorY * (box.height / 25);
      return { font: window.kx590.fontSize, top, bottom: top + box.height / 25, height: window.innerHeight };
    });
    try {
      await page.waitForFunction(() => {
        const term = window.kx590?.terminal;
        if (!term) return false;
        const box = term.element.querySelector('.xterm-screen').getBoundingClientRect();
        const top = box.top + term.buffer.active.cursorY * (box.height / 25);
        return window.innerHeight < 500 && top >= 0 && top + box.height / 25 <= window.innerHeight;
      }, { timeout: patience, polling: 50 });
    } catch {
      assert.fail(`${width} x ${shrunk}: the cursor's row is out of sight: ${JSON.stringify(await inSight())}`);
    }
    for (const ch of '36') await page.keyboard.sendCharacter(ch);
    await waitForText(page, 2, 1, `${texts.reaumurPrompt}36`);
    const sight = await inSight();
    assert.ok(sight.font >= 7, `${width} x ${shrunk}: a ${sight.font} px font`);
    assert.ok(sight.top >= 0 && sight.bottom <= sight.height, `${width} x ${shrunk}: the cursor's row at ${JSON.stringify(sight)}`);
    await page.screenshot({ path: path.join(pictures, `thumb-${width}x${shrunk}-keyboard-up.png`) });
    await tapKey('enter');
    await waitForText(page, 5, 1, `${texts.fahrenheitLabel} 113 `);
    // The line ended: the device keyboard goes down.
    await page.waitForFunction(() => document.activeElement !== window.kx590?.terminal?.textarea, { timeout: patience });
    await page.setViewport(viewport);
    await tapKey('n');
    await waitForStatus(page, 0);
    await waitForText(page, 2, 4, texts.titleWithMaker);
    await closeClean(page);
  });
}

test('the keyboard alone: Tab reaches the buttons before the start; Ctrl+. leaves the running screen and comes back', { timeout: 60000 }, async () => {
  const page = await openSite(chromium.browser, server.url, { fresh: true });
  assert.equal(await activeId(page), 'overlay');
  assert.equal(await page.$eval('#overlay', (e) => e.tagName), 'BUTTON');
  const reached = new Set();
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press('Tab');
    reached.add(await activeId(page));
  }
  for (const id of ['help-button', 'language', 'sound', 'overlay']) assert.ok(reached.has(id), `Tab never reached ${id}: ${[...reached].join(', ')}`);
  assert.equal(await page.evaluate(() => window.kx590.status), 'ready', 'Tab started the program');
  for (let i = 0; i < 8 && (await activeId(page)) !== 'overlay'; i++) await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await waitForText(page, 15, 63, texts.anyKey);
  await page.keyboard.press('x');
  await waitForText(page, 19, 27, texts.menuHint);
  // Tab is the program's key: the focus stays in the screen.
  await page.keyboard.press('Tab');
  assert.equal(await activeId(page), 'terminal');
  assert.match(await page.$eval('#status', (e) => e.textContent), /Ctrl\+\./);
  assert.match(await page.$eval('#help', (e) => e.textContent), /Ctrl\+\./);

  const leave = async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('Period');
    await page.keyboard.up('Control');
  };
  await leave();
  assert.equal(await activeId(page), 'help-button');
  await page.waitForFunction(() => /Ctrl\+\. or a click on the screen gives them back/.test(document.getElementById('status').textContent),
                             { timeout: patience });
  // Out of the screen, Tab goes through the page's buttons, and the arrows reach no program.
  await page.keyboard.press('Tab');
  assert.equal(await activeId(page), 'language');
  await page.keyboard.press('ArrowDown');
  await delay(150);
  await barOn(page, 1);
  await leave();
  assert.equal(await activeId(page), 'terminal');
  await page.keyboard.press('ArrowDown');
  await barOn(page, 2);

  // Help open: no key reaches the program, the terminal's input focused or not; Esc closes it.
  await leave();
  await page.keyboard.press('Enter');  // on Help
  assert.equal(await page.$eval('#help', (e) => e.hidden), false);
  assert.equal(await activeId(page), 'help-close');
  await page.keyboard.press('ArrowDown');
  await page.evaluate(() => window.kx590.terminal.focus());
  await page.keyboard.press('ArrowDown');
  await page.keyboard.type('q');
  await delay(150);
  await barOn(page, 2);
  assert.equal(await page.evaluate(() => window.kx590.status), 'running');
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#help', (e) => e.hidden), true);
  // The focus is back where Help was opened from; Ctrl+. takes it to the screen.
  assert.equal(await activeId(page), 'help-button');
  await leave();
  assert.equal(await activeId(page), 'terminal');
  await page.keyboard.press('ArrowDown');
  await barOn(page, 3);
  await closeClean(page);
});

test('an update: the next visit after a new build runs the new build\'s files, all of them', { timeout: 120000 }, async () => {
  // Build B: the same site with a changed page, its offline copy's list and version made again.
  const buildB = fs.mkdtempSync(path.join(os.tmpdir(), 'kx590-build-b-'));
  try {
    fs.cpSync(site, buildB, { recursive: true });
    for (const file of fs.readdirSync(buildB, { recursive: true })) {
      if (/\.(gz|br)$/.test(file)) fs.rmSync(path.join(buildB, file));
    }
    const pageB = path.join(buildB, 'index.html');
    const htmlA = fs.readFileSync(pageB, 'utf8');
    fs.writeFileSync(pageB, htmlA.replace('<html lang="en">', '<html lang="en" data-build="B">'));
    assert.notEqual(fs.readFileSync(pageB, 'utf8'), htmlA);
    fs.copyFileSync(path.join(root, 'web/site/service_worker.js'), path.join(buildB, 'service_worker.js'));
    execFileSync(process.execPath, [path.join(root, 'web/pack_site.mjs'), buildB], { timeout: 60000 });
    const versionOf = (dir) => fs.readFileSync(path.join(dir, 'service_worker.js'), 'utf8').match(/'(kx590-[0-9a-f]+)'/)[1];
    const [versionA, versionB] = [versionOf(site), versionOf(buildB)];
    assert.notEqual(versionA, versionB);

    // A site of its own (an origin of its own) in the browser's own profile.
    const own = await serveSite(site);
    try {
      const first = await openSite(chromium.browser, own.url);
      await first.waitForFunction(() => window.kx590?.offline === true, { timeout: 20000 });
      assert.equal(await first.evaluate(() => document.documentElement.dataset.build), undefined);
      await first.close();

      own.serveFrom(buildB);
      const page = await chromium.browser.newPage();
      page.problems = [];
      page.on('pageerror', (error) => page.problems.push(String(error)));
      await page.goto(own.url, { waitUntil: 'load', timeout: 30000 });
      // Served from A's copy, the page finds B, which fills its copy from the server and takes over.
      await page.waitForFunction(() => document.documentElement.dataset.build === 'B' && window.kx590?.status === 'ready',
                                 { timeout: 30000, polling: 100 });
      assert.deepEqual(await page.evaluate(() => caches.keys()), [versionB]);
      // B's copy holds B's files: its page is B's, byte for byte.
      const cachedPage = await page.evaluate((v) => caches.open(v).then((c) => c.match('index.html')).then((r) => r.text()), versionB);
      assert.equal(cachedPage, fs.readFileSync(pageB, 'utf8'));
      await page.keyboard.press('Space');
      await waitForText(page, 15, 63, texts.anyKey);
      await closeClean(page);
    } finally {
      await own.close();
    }
  } finally {
    fs.rmSync(buildB, { recursive: true, force: true });
  }
});
