// The converter's page in headless Chromium, served on 127.0.0.1: the start gesture and the
// splash screen with its tune, the menu, conversions, the ends of a run and the page's word on
// them, and the numbers bit for bit against the terminal's build.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { cellColours, closeClean, holdBack, launchBrowser, openSite, screenRows, typeText, waitForStatus, waitForText, patience } from './browser.mjs';
import { findNotes, startUpTune } from './notes.mjs';
import { texts } from './screen_texts.mjs';
import { checkProgram, root, serveSite, site } from './site_server.mjs';

const digestTool = process.env.KX590_NUMBER_DIGEST || path.join(root, 'build/tools/number_digest');

const grey = '#aaaaaa';
const black = '#000000';

let server;
let checkServer;
let chromium;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: run scripts/web.sh first`);
  server = await serveSite(site);
  const check = checkProgram(root, site);
  for (const file of Object.values(check)) assert.ok(fs.existsSync(file), `no check build ${file}: run scripts/web.sh first`);
  checkServer = await serveSite(site, { replaced: check });
  chromium = await launchBrowser({ backgrounding: false });
});

after(async () => {
  await chromium?.close();
  await server?.close();
  await checkServer?.close();
});

async function open(url = server.url) {
  const page = await openSite(chromium.browser, url);
  page.requested = [];
  page.on('request', (request) => page.requested.push(request.url()));
  return page;
}

// The page's own word on the run.
function statusLine(page) {
  return page.$eval('#status', (element) => element.textContent);
}

async function start(page) {
  await page.keyboard.press('Space');
  await waitForText(page, 15, 63, texts.anyKey);
}

async function reachMenu(page) {
  await start(page);
  await page.keyboard.press('x');
  await waitForText(page, 19, 27, texts.menuHint);
}

async function startConversion(page, entry) {
  for (let i = 1; i < entry; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await waitForText(page, 2, 1, texts.celsiusPrompt);
}

// What the worklet played, each block at its own frame, from the first: a block the browser
// skipped, short of time, is silence there.
function playedSamples(recording) {
  const { frames, blocks } = recording;
  const first = frames[0];
  const last = frames.at(-1) + blocks.at(-1).length;
  const samples = new Array(last - first).fill(0);
  blocks.forEach((block, i) => block.forEach((sample, j) => { samples[frames[i] - first + j] = sample; }));
  return { frame: first, samples };
}

describe('the page', { timeout: 120000 }, () => {
  test('waits for a gesture, then shows the splash screen in the PC colours', async () => {
    const page = await open();
    assert.equal(await page.$eval('#overlay', (e) => e.hidden ? '' : e.textContent), 'Press a key or click to start');
    assert.equal((await screenRows(page)).join('').trim(), '', 'nothing runs before the gesture');

    await page.click('#overlay');
    await waitForText(page, 15, 63, texts.anyKey);
    assert.equal(await page.evaluate(() => window.kx590.status), 'running');
    assert.equal(await page.$eval('#overlay', (e) => e.hidden), true);
    const rows = await screenRows(page);
    assert.equal(rows[1], ' '.repeat(21) + texts.title);
    assert.equal(rows[4], ' '.repeat(31) + 'Hello, boys & girls!');
    assert.equal(rows[6].slice(3, 10), 'Tempera');
    // The last text ends exactly in column 80, and the cells are 7 on 0, black ones too.
    assert.equal(rows[14].length, 80);
    assert.deepEqual(await cellColours(page, 15, 80), [grey, black]);
    assert.deepEqual(await cellColours(page, 25, 1), [grey, black]);
    assert.equal(await statusLine(page), 'Running. Ctrl+. leaves the screen for the buttons.');
    // Everything came from the site itself.
    for (const url of page.requested) assert.ok(url.startsWith(server.url) || url.startsWith('data:'), url);
    await closeClean(page);
  });

  test('a key pressed before the terminal emulator is open starts the program once it is', async () => {
    // The terminal emulator's script held back at the server's end: the page is ready without it.
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    const release = await holdBack(page, '/xterm/xterm.js');
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    await waitForStatus(page, 'ready', 30000);
    assert.equal(await page.$eval('#overlay', (e) => e.textContent), 'Press a key or click to start');
    assert.equal(await page.evaluate(() => window.kx590.terminal), null);
    // The screen has its place already: the page does not move when the terminal opens.
    const heldBox = await page.$eval('#machine', (e) => [e.offsetWidth, e.offsetHeight]);
    await page.keyboard.press('Space');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.$eval('#overlay', (e) => e.hidden), true, 'the key was taken');
    assert.equal(await page.evaluate(() => window.kx590.terminal), null, 'the script still held back');
    release();
    await page.waitForFunction(() => Boolean(window.kx590?.terminal), { timeout: patience });
    await waitForText(page, 15, 63, texts.anyKey);
    assert.equal(await page.evaluate(() => window.kx590.status), 'running');
    assert.equal(await page.evaluate(() => document.activeElement === window.kx590.terminal.textarea), true);
    assert.deepEqual(await page.$eval('#machine', (e) => [e.offsetWidth, e.offsetHeight]), heldBox);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the menu: the bar in reverse over the label only, moved by the arrow keys', async () => {
    const page = await open();
    await reachMenu(page);
    await waitForText(page, 2, 26, texts.menuTitle);
    await waitForText(page, 5, 10, texts.entry1);
    assert.deepEqual(await cellColours(page, 5, 10), [black, grey]);
    assert.deepEqual(await cellColours(page, 5, 67), [black, grey]);
    assert.deepEqual(await cellColours(page, 5, 68), [grey, black]);
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => {
      const cell = window.kx590?.terminal?.buffer.active.getLine(5).getCell(9);
      return cell?.getBgColor() === 0xaaaaaa;
    }, { timeout: patience, polling: 20 });
    assert.deepEqual(await cellColours(page, 5, 10), [grey, black]);
    // Up at entry 1 and Left stay in range; the bar is on entry 1 again.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => window.kx590?.terminal?.buffer.active.getLine(4).getCell(9).getBgColor() === 0xaaaaaa,
                               { timeout: patience, polling: 20 });
    await closeClean(page);
  });

  test('entry 2 converts 36.6 to 97.88; y comes back to the menu, n ends with status 0', async () => {
    const page = await open();
    await reachMenu(page);
    await startConversion(page, 2);
    await typeText(page, '36.6');
    await page.keyboard.press('Enter');
    await waitForText(page, 5, 1, `${texts.fahrenheitLabel} 97.88 `);
    await page.keyboard.press('y');
    await waitForText(page, 19, 27, texts.menuHint);
    // The bar stands on entry 2.
    await page.waitForFunction(() => window.kx590?.terminal?.buffer.active.getLine(5).getCell(9).getBgColor() === 0xaaaaaa,
                               { timeout: patience, polling: 20 });
    await page.keyboard.press('Enter');
    await waitForText(page, 2, 1, texts.celsiusPrompt);
    // The line editor's keys as xterm.js sends them: Backspace (DEL), Left, Insert, Home, End.
    await typeText(page, '-4x');
    await page.keyboard.press('Backspace');
    await typeText(page, '0');
    await page.keyboard.press('Home');
    await page.keyboard.press('Insert');
    await typeText(page, ' ');
    await page.keyboard.press('End');
    await waitForText(page, 2, 1, `${texts.celsiusPrompt} -40`);
    await page.keyboard.press('Enter');
    await waitForText(page, 5, 1, `${texts.fahrenheitLabel} -40 `);
    // Shift alone, which only the page can tell: the wait ends, the question waits for its answer.
    await page.keyboard.press('Shift');
    await waitForText(page, 2, 1, texts.question);
    await new Promise((resolve) => setTimeout(resolve, 150));
    assert.equal((await screenRows(page))[1], texts.question);
    assert.equal(await page.evaluate(() => window.kx590.status), 'running');
    await page.keyboard.press('n');
    await waitForStatus(page, 0);
    await waitForText(page, 2, 4, texts.titleWithMaker);
    assert.equal(await statusLine(page), 'The program has ended with exit status 0.');
    await closeClean(page);
  });

  test('Redo from start, then the result over the second prompt', async () => {
    const page = await open();
    await reachMenu(page);
    await startConversion(page, 2);
    await typeText(page, '36,6');
    await page.keyboard.press('Enter');
    await waitForText(page, 4, 1, texts.redo);
    await waitForText(page, 5, 1, texts.celsiusPrompt);
    await typeText(page, '36.6');
    await page.keyboard.press('Enter');
    await waitForText(page, 5, 1, `${texts.fahrenheitLabel} 97.88 `);
    const rows = await screenRows(page);
    assert.equal(rows[1], texts.celsiusPrompt + '36,6');
    assert.equal(rows[3], texts.redo);
    await closeClean(page);
  });

  test('an overflow: the report, the end prompt, one key, status 255', async () => {
    const page = await open();
    await reachMenu(page);
    await startConversion(page, 2);
    await typeText(page, '3e38');
    await page.keyboard.press('Enter');
    await waitForText(page, 6, 1, texts.endPrompt);
    const rows = await screenRows(page);
    assert.match(rows[3], /^Overflow in module KX590 {4}at address [0-9A-F]{4}:[0-9A-F]{4}$/);
    assert.equal(rows[4], '');
    assert.equal(await page.evaluate(() => window.kx590.status), 'running');
    await new Promise((resolve) => setTimeout(resolve, 200));
    await page.keyboard.press('ArrowUp');
    await waitForStatus(page, 255);
    assert.equal(await statusLine(page), 'The program has ended with exit status 255.');
    await closeClean(page);
  });

  // Ctrl+C comes as the byte 3 from xterm.js; Ctrl+Break (Ctrl+Pause) only from the page's own key
  // handler.
  for (const key of ['c', 'Pause']) {
    test(`Ctrl+${key === 'c' ? 'C' : 'Break'} during entry: *Break*, the end prompt, status 0`, async () => {
      const page = await open();
      await reachMenu(page);
      await startConversion(page, 1);
      await typeText(page, '12');
      await page.keyboard.down('Control');
      await page.keyboard.press(key);
      await page.keyboard.up('Control');
      await waitForText(page, 3, 1, texts.endPrompt);
      assert.equal((await screenRows(page))[1], texts.celsiusPrompt + '12*Break*');
      await new Promise((resolve) => setTimeout(resolve, 200));
      await page.keyboard.press('x');
      await waitForStatus(page, 0);
      await closeClean(page);
    });
  }

  test('q in the menu: the exit screen stays, and the page starts the program again', async () => {
    const page = await open();
    await reachMenu(page);
    await page.keyboard.press('q');
    await waitForStatus(page, 0);
    await waitForText(page, 2, 4, texts.titleWithMaker);
    await waitForText(page, 5, 31, texts.rights);
    assert.equal(await page.$eval('#again', (e) => e.hidden), false);
    // Keys after the end reach no program.
    await page.keyboard.press('x');
    await waitForText(page, 2, 4, texts.titleWithMaker, 1000);

    await page.click('#again');
    await waitForText(page, 15, 63, texts.anyKey);
    assert.equal(await page.evaluate(() => window.kx590.status), 'running');
    assert.equal((await screenRows(page))[4], ' '.repeat(31) + 'Hello, boys & girls!');
    await closeClean(page);
  });

  test('the tune: 28 notes at their pitches and ticks, sent to Web Audio and played by it', { timeout: 60000 }, async () => {
    const page = await open();
    await page.evaluate(() => window.kx590.audio.record());
    await start(page);
    // The whole tune, and a little.
    await new Promise((resolve) => setTimeout(resolve, 7600));
    const rate = await page.evaluate(() => window.kx590.audio.rate());
    const sent = await page.evaluate(() => window.kx590.audio.sent().map((c) => ({ frame: c.frame, samples: Array.from(c.samples) })));
    const report = await page.evaluate(() => window.kx590.audio.report().then((r) => ({
      played: r.played, audible: r.audible, late: r.late,
      recording: { frames: r.recording.frames, blocks: r.recording.blocks.map((b) => Array.from(b)) },
    }))).then((r) => ({ ...r, ...playedSamples(r.recording) }));
    const table = startUpTune();
    const expectTune = (notes, what) => {
      assert.equal(notes.length, table.length, `${what}: ${notes.map((n) => Math.round(n.hz)).join(' ')}`);
      notes.forEach((note, i) => {
        assert.ok(Math.abs(note.hz - table[i].hz) <= 1, `${what}, note ${i + 1}: ${note.hz} Hz`);
        assert.ok(Math.abs(note.onset - notes[0].onset - table[i].onset) <= 0.001, `${what}, note ${i + 1} onset`);
      });
      const last = notes[notes.length - 1];
      assert.ok(Math.abs(last.onset + last.length - notes[0].onset - 7.257) <= 0.001, `${what}: the tune's length`);
    };

    // What the program made: one stream, each block where the last ended.
    for (let i = 1; i < sent.length; i++) {
      assert.equal(sent[i].frame, sent[i - 1].frame + sent[i - 1].samples.length, `block ${i} follows on`);
    }
    expectTune(findNotes(sent.flatMap((c) => c.samples.map((s) => s / 32768)), rate), 'sent');
    // What the worklet played: the same notes on the audio clock, none of them late.
    assert.equal(report.late, 0);
    expectTune(findNotes(report.samples, rate), 'played');
    await closeClean(page);
  });

  test('leaving the splash early cuts the tune mid-note', { timeout: 30000 }, async () => {
    const page = await open();
    await page.evaluate(() => window.kx590.audio.record());
    await start(page);
    // The fourth note of the second call is sounding.
    await new Promise((resolve) => setTimeout(resolve, 2600));
    await page.keyboard.press('x');
    await waitForText(page, 19, 27, texts.menuHint);
    await page.keyboard.press('q');
    await waitForStatus(page, 0);
    await new Promise((resolve) => setTimeout(resolve, 600));
    const rate = await page.evaluate(() => window.kx590.audio.rate());
    const cut = await page.evaluate(() => window.kx590.audio.cuts().at(-1));
    const played = playedSamples(await page.evaluate(() => window.kx590.audio.report().then((r) => (
      { frames: r.recording.frames, blocks: r.recording.blocks.map((b) => Array.from(b)) }))));
    const notes = findNotes(played.samples, rate);
    const table = startUpTune();
    assert.ok(notes.length >= 8 && notes.length < 16, `${notes.length} notes`);
    notes.forEach((note, i) => assert.ok(Math.abs(note.hz - table[i].hz) <= 1, `note ${i + 1}: ${note.hz} Hz`));
    const last = notes[notes.length - 1];
    assert.ok(last.length < table[notes.length - 1].length - 0.002, 'the last note is cut');
    // The sound stops where the program stopped the tune, not where the samples made ahead of
    // the sound would have ended; and nothing sounds after it.
    const end = played.frame + Math.round((last.onset + last.length) * rate);
    assert.ok(Math.abs(end - cut) < 0.03 * rate, `the sound ends ${((end - cut) / rate * 1000).toFixed(1)} ms after the cut`);
    const after = played.samples.slice(end - played.frame + Math.round(0.002 * rate));
    assert.ok(after.length > 0.2 * rate && after.every((s) => Math.abs(s) < 0.02), 'silence after the cut');
    await closeClean(page);
  });

  test('without Web Audio the tune is silent and the program runs as ever', async () => {
    const page = await chromium.browser.newPage();
    page.problems = [];
    page.on('pageerror', (error) => page.problems.push(String(error)));
    await page.evaluateOnNewDocument(() => {
      delete window.AudioContext;
      delete window.webkitAudioContext;
    });
    await page.goto(server.url, { waitUntil: 'load', timeout: 30000 });
    await waitForStatus(page, 'ready', 30000);
    await page.evaluate(() => window.kx590.audio.record());
    await start(page);
    await page.keyboard.press('x');
    await waitForText(page, 19, 27, texts.menuHint);
    await page.keyboard.press('q');
    await waitForStatus(page, 0);
    assert.deepEqual(await page.evaluate(() => window.kx590.audio.sent()), []);
    await closeClean(page);
  });

  test('100,000 values through parse, store, convert and format: the same bits as the terminal build', async () => {
    const shipped = await open();
    assert.equal(await shipped.evaluate(() => typeof window.kx590.numberDigest), 'undefined', 'the shipped site has the digest');
    await closeClean(shipped);
    const page = await open(checkServer.url);
    const native = execFileSync(digestTool, ['100000'], { encoding: 'utf8', timeout: 60000 }).trim().split('\n');
    const inPage = await page.evaluate(() => window.kx590.numberDigest(100000));
    assert.ok(inPage.startsWith('software '), inPage);
    for (const line of native) assert.equal(line.replace(/^\w+ /, ''), inPage.replace(/^\w+ /, ''), line);
    await closeClean(page);
  });
});
