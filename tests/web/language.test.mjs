// The page's language: Russian by default, English with ?lang=en or the Language button (which
// the page remembers): the screens, a conversion and what a screen reader is given.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { cellColours, delay, openSite, screenRows, typeText, waitForStatus, waitForText, patience } from './browser.mjs';
import { site } from './site_server.mjs';
import { siteInBrowser } from './site_fixture.mjs';

const at = (column, text) => ' '.repeat(column - 1) + text;
const entries = [];
for (const from of ['Celsius', 'Kelvin', 'Fahrenheit', 'Reaumur']) {
  for (const to of ['Celsius', 'Kelvin', 'Fahrenheit', 'Reaumur']) {
    if (from !== to) entries.push(`${entries.length + 1}. Convert a temperature from the ${from} scale to the ${to} scale`);
  }
}
const english = {
  splash: ['', at(22, 'Quorbelt (R) Temperature Converter 1.08'), '', '', at(32, 'Hello, boys & girls!'), '',
    at(6, 'Temperature Converter - a program for converting from the Celsius scale'),
    at(14, 'to the Kelvin, Fahrenheit or Reaumur scale and back :)'), '', '', '', '', '', '', at(65, 'Press any key...')],
  menu: ['', at(29, 'Choose what interests you'), at(29, '-'.repeat(25)), '',
    ...entries.map((entry, i) => at(i < 9 ? 10 : 9, entry)), '', '', at(27, '[arrows - choose, enter - start, q - leave]')],
  prompt: 'Enter the temperature value on the Celsius scale ',
  result: 'The temperature on the Fahrenheit scale is 97.88',
  question: 'Shall we calculate again? [y - yes, n - no, q - leave]',
};
const russianHint = '[стрелки - выбор, enter - запуск, q - выход]';

let server;
let chromium;
siteInBrowser(site, (served, browser) => {
  server = served;
  chromium = browser;
});

const open = (query = '') => openSite(chromium.browser, server.url + query, { fresh: true });
const rowsUpTo = async (page, count) => (await screenRows(page)).slice(0, count);
const language = (page) => page.$eval('#language', (e) => e.textContent);

async function closeClean(page) {
  assert.deepEqual(page.problems, [], 'errors in the page');
  await page.close();
}

// What the accessibility tree names, asked again until it holds every one of `wanted` or 5 s
// have passed (the terminal's rows follow its drawing a frame or more later).
async function accessibleNames(page, wanted) {
  for (const deadline = Date.now() + 5000; ;) {
    const names = [];
    (function walk(node) {
      if (node.name) names.push(node.name);
      for (const child of node.children || []) walk(child);
    })(await page.accessibility.snapshot());
    const all = names.join('\n');
    if (wanted.every((text) => all.includes(text)) || Date.now() > deadline) return all;
    await delay(100);
  }
}

describe('the page in English', { timeout: 120000 }, () => {
  test('?lang=en: the screens, a conversion and the accessibility tree in English', async () => {
    const page = await open('?lang=en');
    assert.equal(await language(page), 'Language: English');
    await page.keyboard.press('Space');
    await waitForText(page, 15, 65, 'Press any key...');
    assert.deepEqual(await rowsUpTo(page, 15), english.splash);
    await page.keyboard.press('x');
    await waitForText(page, 19, 27, english.menu[18].trim());
    assert.deepEqual(await rowsUpTo(page, 19), english.menu);
    // The bar over entry 1's label only: columns 10 to 76.
    assert.deepEqual(await cellColours(page, 5, 10), ['#000000', '#aaaaaa']);
    assert.deepEqual(await cellColours(page, 5, 76), ['#000000', '#aaaaaa']);
    assert.deepEqual(await cellColours(page, 5, 77), ['#aaaaaa', '#000000']);

    const wanted = [entries[0], entries[1], 'Choose what interests you'];
    const names = await accessibleNames(page, wanted);
    for (const text of wanted) assert.ok(names.includes(text), `the accessibility tree lacks ${JSON.stringify(text)}`);
    assert.equal(await page.$eval('#screen-text', (e) => e.lang), 'en');
    // The bar's entry is heard as it is shown, with no gloss.
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction((t) => document.getElementById('announce').textContent === t, { timeout: patience }, entries[1]);

    await page.keyboard.press('Enter');
    await waitForText(page, 2, 1, english.prompt);
    await typeText(page, '36.6');
    await page.keyboard.press('Enter');
    await waitForText(page, 5, 1, english.result);
    assert.deepEqual(await rowsUpTo(page, 5), ['', `${english.prompt}36.6`, '', '', english.result]);
    await page.keyboard.press('Enter');
    await waitForText(page, 2, 1, english.question);
    await page.keyboard.press('q');
    await waitForStatus(page, 0);
    await waitForText(page, 5, 31, 'All rights reserved.');
    await closeClean(page);
  });

  test('Russian by default; the Language button counts from the next start and is remembered', async () => {
    const page = await open();
    assert.equal(await language(page), 'Language: Russian');
    await page.keyboard.press('Space');
    await waitForText(page, 15, 63, 'Нажмите any key...');
    assert.equal(await page.$eval('#screen-text', (e) => e.lang), 'ru');
    // Chosen during a run: the run keeps its language and says when the new one comes.
    await page.click('#language');
    assert.equal(await language(page), 'Language: English');
    assert.match(await page.$eval('#status', (e) => e.textContent), /English from the next start/);
    await page.mouse.click(3, 3);
    await page.keyboard.press('x');
    await waitForText(page, 19, 27, russianHint);

    // The next visit remembers, and starts in English.
    await page.reload({ waitUntil: 'load' });
    await waitForStatus(page, 'ready', 30000);
    assert.equal(await language(page), 'Language: English');
    await page.keyboard.press('Space');
    await waitForText(page, 15, 65, 'Press any key...');
    // ?lang= in the address wins over the remembered choice.
    await page.goto(`${server.url}?lang=ru`, { waitUntil: 'load' });
    await waitForStatus(page, 'ready', 30000);
    assert.equal(await language(page), 'Language: Russian');
    // Switched back and forth before the start: the address follows, and the last choice counts.
    await page.click('#language');
    await page.click('#language');
    await page.click('#language');
    assert.equal(new URL(page.url()).searchParams.get('lang'), 'en');
    await page.keyboard.press('Space');
    await waitForText(page, 15, 65, 'Press any key...');
    await closeClean(page);
  });
});
