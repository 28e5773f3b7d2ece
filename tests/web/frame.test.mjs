// The page around the program in headless Chromium: the screen fitted to any window, the
// on-screen keys and the device keyboard on a phone, the focus, help and the sound switch, the
// screen's text for screen readers, the offline copy, the site's files as served, the sound at
// rest, and the small ends of a run.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';

import { barOn, closeClean, delay, openSite, screenRows, typeText, waitForStatus, waitForText, patience } from './browser.mjs';
import { texts } from './screen_texts.mjs';
import { pictures, root, runPythonServer, serveSite, site } from './site_server.mjs';
import { siteInBrowser } from './site_fixture.mjs';

// The status line while the program has the keys.
const running = 'Running. Ctrl+. leaves the screen for the buttons.';

let server;
let chromium;
siteInBrowser(site, (served, browser) => {
  server = served;
  chromium = browser;
});
before(() => fs.mkdirSync(pictures, { recursive: true }));

const open = (options = {}) => openSite(chromium.browser, server.url, { fresh: true, ...options });

const statusLine = (page) => page.$eval('#status', (element) => element.textContent);

async function reachMenu(page) {
  await page.keyboard.press('Space');
  await waitForText(page, 15, 63, texts.anyKey);
  await page.keyboard.press('x');
  await waitForText(page, 19, 27, texts.menuHint);
}

// Where the screen and the status line are, and whether anything scrolls.
function geometry(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width };
    };
    const scroller = document.scrollingElement;
    return {
      width: window.innerWidth, height: window.innerHeight, machine: box('machine'), status: box('status'),
      scrollX: scroller.scrollWidth > window.innerWidth, scrollY: scroller.scrollHeight > window.innerHeight,
    };
  });
}

function assertInside(g, what) {
  for (const name of ['machine', 'status']) {
    const b = g[name];
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= g.width && b.bottom <= g.height,
              `${what}: ${name} at ${JSON.stringify(b)} is not inside ${g.width} x ${g.height}`);
  }
  assert.equal(g.scrollX, false, `${what}: scrolls sideways`);
  assert.equal(g.scrollY, false, `${what}: scrolls down`);
}

describe('the page around the program', { timeout: 180000 }, () => {
  test('a phone, by touch: the on-screen keys reach entry 2, the device keyboard types 36.6', async () => {
    const page = await open({ viewport: { width: 375, height: 667, deviceScaleFactor: 2, isMobile: true, hasTouch: true } });
    assertInside(await geometry(page), '375 x 667');
    // Real buttons, named as the keys.
    const keys = await page.$eval('#keys', (row) => [...row.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') || b.textContent));
    assert.deepEqual(keys, ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'Point', 'Minus', 'E', 'Backspace',
      'Up', 'Down', 'Left', 'Right', 'Enter', 'Esc', 'Tab', 'Insert', 'y', 'n', 'q', 'Keyboard']);
    const buttons = [];
    (function walk(node) {
      if (node.role === 'button') buttons.push(node.name);
      for (const child of node.children || []) walk(child);
    })(await page.accessibility.snapshot());
    for (const key of keys) assert.ok(buttons.includes(key), `no button named ${key}: ${buttons.join(', ')}`);

    const tap = (name) => page.locator(`#keys ::-p-aria([name="${name}"][role="button"])`).click();
    await page.tap('#overlay');
    await waitForText(page, 15, 63, texts.anyKey);
    await tap('Enter');
    await waitForText(page, 19, 27, texts.menuHint);
    // A hardware keyboard's key reaches the program with no tap first, the device keyboard down.
    assert.equal(await page.evaluate(() => document.activeElement === window.kx590.terminal.textarea), false);
    await page.keyboard.press('ArrowDown');
    await barOn(page, 2);
    await tap('Up');
    await barOn(page, 1);
    await tap('Down');
    await barOn(page, 2);
    await tap('Enter');
    await waitForText(page, 2, 1, texts.celsiusPrompt);
    // The device keyboard: text put into the terminal's input with no key events, as a phone's does.
    await tap('Keyboard');
    assert.equal(await page.evaluate(() => document.activeElement === window.kx590.terminal.textarea), true);
    for (const ch of '36.6') await page.keyboard.sendCharacter(ch);
    await waitForText(page, 2, 1, `${texts.celsiusPrompt}36.6`);
    await tap('Enter');
    await waitForText(page, 5, 1, `${texts.fahrenheitLabel} 97.88 `);
    const g = await geometry(page);
    assertInside(g, '375 x 667, running');
    await page.screenshot({ path: path.join(pictures, 'phone-375x667.png') });
    await tap('y');
    await waitForText(page, 19, 27, texts.menuHint);
    await closeClean(page);
  });

  test('the screen fits the window from a phone to 4K, the status line in sight', async () => {
    for (const [width, height] of [[360, 640], [640, 480], [1024, 768], [1920, 1080], [3840, 2160]]) {
      const page = await open({ viewport: { width, height } });
      const g = await geometry(page);
      assertInside(g, `${width} x ${height}`);
      // Large windows are filled: the screen takes one of the two sides nearly whole.
      const fill = Math.max((g.machine.right - g.machine.left) / width, (g.machine.bottom - g.machine.top) / height);
      assert.ok(fill > 0.8, `${width} x ${height}: the screen fills ${(fill * 100).toFixed(0)} %`);
      if (width >= 1920) {
        // The status line is one row, and its buttons grow with the screen.
        const [rowHeight, buttonFont] = await page.evaluate(() => [
          document.getElementById('status-line').getBoundingClientRect().height / parseFloat(getComputedStyle(document.getElementById('status')).lineHeight),
          parseFloat(getComputedStyle(document.getElementById('sound')).fontSize)]);
        assert.ok(rowHeight < 1.9, `${width} x ${height}: the status line is ${rowHeight.toFixed(1)} rows`);
        if (width === 3840) assert.ok(buttonFont >= 25, `3840 x 2160: the buttons' font is ${buttonFont} px`);
      }
      if (width === 1920) {
        assert.ok(g.machine.width >= 0.6 * width, `1920 x 1080: the screen is ${g.machine.width} px wide`);
        await reachMenu(page);
        await page.keyboard.press('ArrowDown');
        await barOn(page, 2);
        await delay(200);
        await page.screenshot({ path: path.join(pictures, 'desktop-1920x1080.png') });
      }
      await closeClean(page);
    }
    // A window that changes size takes the screen with it.
    const page = await open({ viewport: { width: 1280, height: 800 } });
    const before = await page.evaluate(() => window.kx590.fontSize);
    await page.setViewport({ width: 700, height: 500 });
    await page.waitForFunction((size) => window.kx590?.fontSize < size, { timeout: patience }, before);
    assertInside(await geometry(page), 'resized to 700 x 500');
    await closeClean(page);
  });

  test('focus: lost, the status says so; a click on the background gives the keys back', async () => {
    const page = await open();
    await reachMenu(page);
    assert.equal(await statusLine(page), running);
    await page.evaluate(() => document.activeElement.blur());
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Click the screen to continue.', { timeout: patience });
    // Keys now reach no program: the bar stays.
    await page.keyboard.press('ArrowDown');
    await delay(150);
    await barOn(page, 1);
    await page.mouse.click(3, 3);
    await page.waitForFunction((t) => document.getElementById('status').textContent === t, { timeout: patience }, running);
    await page.keyboard.press('ArrowDown');
    await barOn(page, 2);
    // The page's own buttons do not take the keys away either.
    await page.click('#sound');
    await page.click('#sound');
    await page.keyboard.press('ArrowDown');
    await barOn(page, 3);
    await closeClean(page);
  });

  test('Full screen: the page takes the display and gives it back; the keys stay with the program', async () => {
    const page = await open();
    await reachMenu(page);
    const button = page.locator('::-p-aria([name="Full screen"][role="button"])');
    await button.click();
    // aria-pressed follows the browser's fullscreenchange, a frame after the change.
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement &&
      document.getElementById('fullscreen').getAttribute('aria-pressed') === 'true', { timeout: patience });
    await page.keyboard.press('ArrowDown');
    await barOn(page, 2);
    await button.click();
    await page.waitForFunction(() => document.fullscreenElement === null &&
      document.getElementById('fullscreen').getAttribute('aria-pressed') === 'false', { timeout: patience });
    await closeClean(page);
  });

  test('Help: the keys and the English of the screens; Esc closes it and the keys go back', async () => {
    const page = await open();
    await reachMenu(page);
    await page.locator('::-p-aria([name="Help"][role="button"])').click();
    const help = await page.$eval('#help', (e) => (e.hidden ? '' : e.innerText));
    for (const text of ['Shall we calculate again? [y - yes, n - no, q - leave]', 'Будем еще считать? [y - да, n - нет, q - выход]',
      '[arrows - choose, enter - start, q - leave]', 'Press any key...',
      'Convert a temperature from the Celsius scale to the Fahrenheit scale', 'Convert a temperature from the Reaumur scale to the Fahrenheit scale',
      'Up or Left, Down or Right move the bar']) {
      assert.ok(help.includes(text), `the help lacks ${JSON.stringify(text)}`);
    }
    assert.equal(await page.$eval('#help-button', (e) => e.getAttribute('aria-expanded')), 'true');
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#help', (e) => e.hidden), true);
    await page.keyboard.press('ArrowDown');
    await barOn(page, 2);
    await closeClean(page);
  });

  test('Sound: aria-pressed toggles, the worklet falls silent, and the choice is remembered', { timeout: 40000 }, async () => {
    const page = await open();
    const sound = page.locator('::-p-aria([name="Sound"][role="button"])');
    const pressed = () => page.$eval('#sound', (e) => e.getAttribute('aria-pressed'));
    assert.equal(await pressed(), 'true');
    await page.evaluate(() => window.kx590.audio.record());
    await page.keyboard.press('Space');
    await waitForText(page, 15, 63, texts.anyKey);
    await delay(1200);
    const report = () => page.evaluate(() => window.kx590.audio.report().then((r) => r.audible));
    assert.ok(await report() > 0, 'the tune sounds');
    await sound.click();
    assert.equal(await pressed(), 'false');
    const sentAtMute = await page.evaluate(() => window.kx590.audio.sent().length);
    await delay(100);
    const a = await report();
    await delay(600);
    assert.equal(await report(), a, 'sound after the mute');
    assert.equal(await page.evaluate(() => window.kx590.audio.sent().length), sentAtMute, 'samples sent after the mute');
    // The tune goes on, silent: the splash still takes its key.
    await page.keyboard.press('x');
    await waitForText(page, 19, 27, texts.menuHint);

    // The next visit remembers.
    await page.reload({ waitUntil: 'load' });
    await waitForStatus(page, 'ready', 30000);
    assert.equal(await pressed(), 'false');
    await page.evaluate(() => window.kx590.audio.record());
    await page.keyboard.press('Space');
    await waitForText(page, 15, 63, texts.anyKey);
    await delay(800);
    assert.deepEqual(await page.evaluate(() => window.kx590.audio.sent()), []);
    assert.equal(await page.evaluate(() => window.kx590.audio.state()), 'none', 'no audio context while muted');
    await sound.click();
    assert.equal(await pressed(), 'true');
    await closeClean(page);
  });

  test('a screen reader: the menu in the accessibility tree, the bar\'s entry announced, first on arrival, in Russian', async () => {
    const page = await open();
    await reachMenu(page);
    // Arriving at the menu names the highlighted entry before the rest of the screen.
    await page.waitForFunction((t) => document.getElementById('announce').textContent.startsWith(t), { timeout: patience },
      `${texts.entry1} (Celsius to Kelvin)\n`);
    assert.equal(await page.$eval('#announce', (e) => e.lang), 'ru');
    assert.equal(await page.$eval('#announce span', (e) => `${e.lang} ${e.textContent}`), 'en (Celsius to Kelvin)');
    // The terminal's accessible rows follow its drawing a frame or more later: asked again
    // until they hold the menu, or 5 s have passed.
    const wanted = [texts.entry1, texts.entry2, texts.menuHint, 'Выберите то, что Вас интересует'];
    let all = '';
    for (const deadline = Date.now() + 5000; ;) {
      const names = [];
      (function walk(node) {
        if (node.name) names.push(node.name);
        for (const child of node.children || []) walk(child);
      })(await page.accessibility.snapshot());
      all = names.join('\n');
      if (wanted.every((text) => all.includes(text)) || Date.now() > deadline) break;
      await delay(100);
    }
    for (const text of wanted) {
      assert.ok(all.includes(text), `the accessibility tree lacks ${JSON.stringify(text)}`);
    }
    // The screen is a region with its name; the start button, a button.
    const nodes = [];
    (function walk(node) {
      nodes.push(`${node.role}: ${node.name}`);
      for (const child of node.children || []) walk(child);
    })(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.ok(nodes.includes('region: The converter\'s screen'), nodes.filter((n) => /region/.test(n)).join('; '));
    await page.keyboard.press('ArrowDown');
    await barOn(page, 2);
    await page.waitForFunction((t) => document.getElementById('announce').textContent === t, { timeout: patience },
      `${texts.entry2} (Celsius to Fahrenheit)`);
    assert.equal(await page.$eval('#announce', (e) => e.getAttribute('aria-live')), 'polite');
    await closeClean(page);
  });

  test('offline: after one visit, with the server gone, a reload reaches the splash and a conversion', { timeout: 60000 }, async () => {
    // A site of its own (an origin of its own) in the browser's own profile, where it can be installed.
    const own = await serveSite(site);
    const page = await openSite(chromium.browser, own.url);
    page.problems = [];  // the reload's failures to reach the server are not the page's
    await page.waitForFunction(() => window.kx590?.offline === true, { timeout: 20000 });
    // The browser takes the site for an app it could install.
    const session = await page.createCDPSession();
    assert.deepEqual((await session.send('Page.getInstallabilityErrors')).installabilityErrors, []);
    await session.detach();
    await own.close();
    await page.reload({ waitUntil: 'load' });
    await waitForStatus(page, 'ready', 30000);
    await reachMenu(page);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitForText(page, 2, 1, texts.celsiusPrompt);
    await typeText(page, '36.6');
    await page.keyboard.press('Enter');
    await waitForText(page, 5, 1, `${texts.fahrenheitLabel} 97.88 `);
    await page.close();
  });

  test('every request the page makes is for a file of the site, the worklet\'s included, sent compressed', { timeout: 40000 }, async () => {
    const own = await serveSite(site);
    const page = await openSite(chromium.browser, own.url, { fresh: true });
    await page.evaluateOnNewDocument(() => {
      window.streamed = [];
      const compile = WebAssembly.compileStreaming;
      WebAssembly.compileStreaming = function (source) {
        window.streamed.push('compileStreaming');
        return compile.call(this, source);
      };
    });
    await page.reload({ waitUntil: 'load' });
    await waitForStatus(page, 'ready', 30000);
    // The wasm is compiled as it streams in.
    assert.deepEqual(await page.evaluate(() => window.streamed), ['compileStreaming']);
    await reachMenu(page);
    await page.waitForFunction(() => window.kx590?.offline === true, { timeout: 20000 });
    await own.close();
    const paths = new Set(own.log.map((entry) => entry.path));
    for (const file of ['/', '/kx590.wasm', '/xterm/xterm.js', '/xterm/xterm.css', '/tone_worklet.js', '/service_worker.js', '/manifest.webmanifest']) {
      assert.ok(paths.has(file), `${file} never requested: ${[...paths].join(' ')}`);
    }
    for (const entry of own.log) {
      assert.equal(entry.status, 200, `${entry.path}: ${entry.status}`);
      assert.equal(entry.method, 'GET');
      if (/\.(js|wasm|css|html)$|\/$/.test(entry.path)) assert.equal(entry.encoding, 'br', entry.path);
    }
    await closeClean(page);
  });

  test('the site: each file with its .gz and .br, xterm.js with its licence, the icons as the manifest says', () => {
    const files = [];
    (function walk(dir) {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        const full = path.join(dir, entry.name);
        if (entry.isDirectory()) walk(full);
        else if (!/\.(gz|br)$/.test(entry.name)) files.push(full);
      }
    })(site);
    assert.ok(files.length >= 10, `${files.length} files`);
    for (const file of files) {
      const body = fs.readFileSync(file);
      assert.ok(zlib.gunzipSync(fs.readFileSync(`${file}.gz`)).equals(body), `${file}.gz`);
      assert.ok(zlib.brotliDecompressSync(fs.readFileSync(`${file}.br`)).equals(body), `${file}.br`);
    }
    const licence = fs.readFileSync(path.join(site, 'xterm/LICENSE'), 'utf8');
    assert.match(licence, /Copyright \(c\) 2017-2019, The xterm\.js authors/);
    assert.match(licence, /Permission is hereby granted, free of charge/);
    const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'KX590 Temperature Converter');
    assert.equal(manifest.theme_color, '#000000');
    for (const icon of manifest.icons) {
      const png = fs.readFileSync(path.join(site, icon.src));
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
    }
    const worker = fs.readFileSync(path.join(site, 'service_worker.js'), 'utf8');
    for (const file of files) {
      const name = path.relative(site, file).split(path.sep).join('/');
      if (name !== 'service_worker.js') assert.ok(worker.includes(`'${name}'`), `the offline copy lacks ${name}`);
    }
  });

  test('the page carries its own script, styles and the program\'s script, each inline script allowed by its hash alone', () => {
    const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
    const policy = html.match(/script-src ([^;]*);/)[1].split(' ');
    const inline = [...html.matchAll(/<script data-from="([^"]+)">([\s\S]*?)<\/script>/g)];
    assert.deepEqual(inline.map((found) => found[1]), ['page.js', 'kx590.js', 'language.js']);
    const hashes = inline.map((found) => `'sha256-${crypto.createHash('sha256').update(found[2]).digest('base64')}'`);
    assert.deepEqual(policy, ["'self'", "'wasm-unsafe-eval'", ...hashes]);
    assert.equal((html.match(/<script/g) || []).length, inline.length, 'a script of another form');
    assert.match(html, /<style>[^<]*#screen/);
    for (const name of ['page.js', 'kx590.js', 'language.js', 'page.css']) assert.ok(!fs.existsSync(path.join(site, name)), name);
  });

  test('scripts/serve_site.py: each file\'s .br or .gz with its Content-Encoding, the file whole otherwise, nothing outside', { timeout: 30000 }, async () => {
    const server = await runPythonServer(root, [path.join(root, 'scripts/serve_site.py'), '--port', '0', site], /127\.0\.0\.1:(\d+)\//);
    const { port } = server;
    try {
      const get = (target, encoding) => new Promise((resolve, reject) => {
        http.get({ host: '127.0.0.1', port, path: target, headers: encoding ? { 'Accept-Encoding': encoding } : {} }, (response) => {
          const chunks = [];
          response.on('data', (chunk) => chunks.push(chunk));
          response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
        }).on('error', reject);
      });
      for (const [target, file] of [['/', 'index.html'], ['/kx590.wasm', 'kx590.wasm'], ['/xterm/xterm.js', 'xterm/xterm.js']]) {
        const whole = fs.readFileSync(path.join(site, file));
        const br = await get(target, 'gzip, deflate, br');
        assert.equal(br.status, 200, target);
        assert.equal(br.headers['content-encoding'], 'br', target);
        assert.ok(zlib.brotliDecompressSync(br.body).equals(whole), `${target} as .br`);
        const gz = await get(target, 'gzip');
        assert.equal(gz.headers['content-encoding'], 'gzip', target);
        assert.ok(zlib.gunzipSync(gz.body).equals(whole), `${target} as .gz`);
        const plain = await get(target, null);
        assert.equal(plain.headers['content-encoding'], undefined, target);
        assert.ok(plain.body.equals(whole), `${target} whole`);
      }
      assert.equal((await get('/kx590.wasm', 'br')).headers['content-type'], 'application/wasm');
      // The page's preload goes with it, so the wasm is asked for before the page is read.
      for (const target of ['/', '/index.html']) {
        assert.equal((await get(target, 'br')).headers.link, '<kx590.wasm>; rel=preload; as=fetch; type="application/wasm"; crossorigin', target);
      }
      assert.equal((await get('/kx590.wasm', 'br')).headers.link, undefined);
      assert.equal((await get('/no-such-file.js', 'br')).status, 404);
      // The folder only: the repository around it is not served.
      assert.equal((await get('/../README.md', 'br')).status, 404);
      assert.equal((await get('/%2e%2e/README.md', null)).status, 404);
    } finally {
      server.close();
    }
  });

  for (const key of ['Enter', 'Space']) {
    test(`${key} that ends the run does not start it again; ${key} pressed after the end does`, async () => {
      const page = await open();
      await reachMenu(page);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await waitForText(page, 2, 1, texts.celsiusPrompt);
      await typeText(page, '3e38');
      await page.keyboard.press('Enter');
      await waitForText(page, 6, 1, texts.endPrompt);
      await delay(200);
      await page.keyboard.press(key);
      await waitForStatus(page, 255);
      await delay(400);
      assert.equal(await page.evaluate(() => window.kx590.status), 255);
      assert.match((await screenRows(page))[3], /^Overflow in module KX590/);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
      await page.keyboard.press(key);
      await waitForText(page, 15, 63, texts.anyKey);
      assert.equal(await page.evaluate(() => window.kx590.status), 'running');
      await closeClean(page);
    });
  }

  test('an overlong ?NO87= value is cut, with a word on the status line; the program runs', { timeout: 60000 }, async () => {
    // A server that takes an address that long (an offline copy would serve it too).
    const own = await serveSite(site, { maxHeaderSize: 4 << 20 });
    const page = await openSite(chromium.browser, `${own.url}?NO87=${'x'.repeat(1400000)}`, { fresh: true });
    await page.keyboard.press('Space');
    await waitForText(page, 15, 63, texts.anyKey, 30000);
    assert.equal(await statusLine(page), `${running} The NO87 value in the address (1400000 characters) is cut to its first 131071.`);
    await page.keyboard.press('x');
    await waitForText(page, 19, 27, texts.menuHint);
    await page.keyboard.press('q');
    await waitForStatus(page, 0);
    await closeClean(page);
    await own.close();
  });

  test('without JavaScript the page says what it needs', async () => {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(server.url, { waitUntil: 'load' });
    const shown = await page.evaluate(() => document.body.innerText);
    assert.match(shown, /runs in JavaScript and WebAssembly, which this browser has turned off/);
    assert.doesNotMatch(shown, /Loading/);
    await context.close();
  });

  test('opened as a file, the page says how to serve it', async () => {
    const page = await chromium.browser.newPage();
    await page.goto(pathToFileURL(path.join(site, 'index.html')).href, { waitUntil: 'load' });
    await waitForStatus(page, 'failed', 10000);
    assert.match(await statusLine(page), / Serve the folder: python3 -m http\.server -d build-web --bind 127\.0\.0\.1 8000, then open http:\/\/127\.0\.0\.1:8000\/$/);
    await page.close();
  });

  // At rest is counted, not timed: over a span at each resting screen the terminal draws no frame,
  // nothing asks for an animation frame, and the page changes nothing but the blinking cursor's
  // cell at the value prompt. What that costs the whole browser beside a blank page is a figure
  // of tests/web/bench.mjs, since a shared machine's load moves any measure of time.
  test('at rest: the menu, the value prompt, the result and the exit screen draw nothing but the cursor\'s cell', { timeout: 120000 }, async () => {
    const page = await open();
    await page.waitForFunction(() => window.kx590?.offline === true, { timeout: patience });
    await page.keyboard.press('Space');
    await waitForText(page, 15, 63, texts.anyKey);
    await page.keyboard.press('x');
    await waitForText(page, 19, 27, texts.menuHint);
    // The tune is cut by the key; its sound comes to rest.
    await page.waitForFunction(() => window.kx590?.audio?.state() === 'suspended', { timeout: patience, polling: 100 });
    await page.evaluate(() => {
      const counted = { renders: 0, frames: 0, changes: [] };
      window.kx590.terminal.onRender(() => { counted.renders++; });
      const frame = window.requestAnimationFrame;
      window.requestAnimationFrame = (callback) => { counted.frames++; return frame.call(window, callback); };
      new MutationObserver((records) => {
        for (const r of records) {
          const cursor = r.type === 'attributes' && r.attributeName === 'class' && r.target.classList.contains('xterm-cursor');
          counted.changes.push(cursor ? 'cursor' : `${r.type} ${r.target.id || r.target.className || r.target.nodeName} ${r.attributeName || ''}`.trim());
        }
      }).observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
      window.restCount = counted;
    });
    // Everything a screen's arrival caused (its frame, its announcement) is done before counting.
    const settle = async () => {
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await delay(300);
      await page.evaluate(() => Object.assign(window.restCount, { renders: 0, frames: 0, changes: [] }));
    };
    const span = 3000;
    // A CSS animation (the terminal's own blink is one) paints every frame without a change to
    // the page, so the running ones are counted too.
    const counted = () => page.evaluate(() => ({
      ...window.restCount, changes: [...window.restCount.changes],
      animations: document.getAnimations().filter((a) => a.playState === 'running').length,
    }));
    const still = async (name) => {
      await settle();
      await delay(span);
      const c = await counted();
      assert.deepEqual({ renders: c.renders, frames: c.frames, changes: c.changes, animations: c.animations },
                       { renders: 0, frames: 0, changes: [], animations: 0 }, `${name} is not at rest`);
    };
    await still('the menu');

    await page.keyboard.press('Enter');
    await waitForText(page, 2, 1, texts.celsiusPrompt);
    await settle();
    // The cursor blinks, by its cell's class alone: wait for two turns of it, then look at all.
    await page.waitForFunction(() => window.restCount.changes.length >= 2, { timeout: patience, polling: 100 });
    await delay(span);
    const prompt = await counted();
    assert.equal(prompt.renders, 0, 'the value prompt draws frames at rest');
    assert.equal(prompt.frames, 0, 'the value prompt asks for animation frames at rest');
    assert.equal(prompt.animations, 0, 'the value prompt runs a CSS animation at rest');
    assert.deepEqual([...new Set(prompt.changes)], ['cursor'], 'the value prompt changes more than the cursor\'s cell');

    await typeText(page, '36.6');
    await page.keyboard.press('Enter');
    await waitForText(page, 5, 1, 'Температура по шкале Кельвина равна');
    await still('the result');
    await page.keyboard.press('n');
    await waitForStatus(page, 0);
    await waitForText(page, 2, 4, texts.titleWithMaker);
    await still('the exit screen');
    await closeClean(page);
  });
});
