// Figures of the page in headless Chromium, for docs/benchmarks.md (run by hand, never a test):
// start-up from page load to the splash screen after the gesture, key-to-screen latency in the
// menu, the main thread's time while the tune plays and while the menu waits, and the number
// digest's time in the page; and the whole browser's CPU (all its processes) over 5 s at the menu
// after the tune (its sound at rest), the value prompt and the exit screen, beside a blank page in
// the same browser.
//     node tests/web/bench.mjs [runs]

import { browserCpu, browserCpuSince, delay, launchBrowser, openSite, waitForText } from './browser.mjs';
import { checkProgram, root, serveSite, site } from './site_server.mjs';

const runs = Number(process.argv[2] || 7);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const range = (values) => `${Math.min(...values).toFixed(1)}-${Math.max(...values).toFixed(1)}`;

// Main-thread task time (ms) over `ms` of waiting.
async function busy(page, ms) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const take = async () => Object.fromEntries((await session.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const a = await take();
  await delay(ms);
  const b = await take();
  await session.detach();
  return (b.TaskDuration - a.TaskDuration) * 1000;
}

const server = await serveSite(site);
// The digest is in the check build only (web/checks/).
const checkServer = await serveSite(site, { replaced: checkProgram(root, site) });
const chromium = await launchBrowser();
try {
  const ready = [];
  const shown = [];
  const opened = [];
  const keyAtReady = [];
  const prepared = [];
  const gestureToSplash = [];
  const firstFrame = [];
  const latency = [];
  let tuneBusy = [];
  let menuBusy = [];
  const digest = [];
  for (let run = 0; run < runs; run++) {
    const page = await openSite(chromium.browser, server.url, { fresh: true });
    await page.keyboard.press('Space');
    await waitForText(page, 15, 63, 'Нажмите any key...');
    await page.waitForFunction(() => window.kx590?.timings.splash !== undefined, { timeout: 5000 });
    const t = await page.evaluate(() => window.kx590.timings);
    ready.push(t.ready);
    shown.push(t.shown);
    opened.push(await page.evaluate(() => window.kx590.load.opened));
    prepared.push(t.soundPrepared);
    gestureToSplash.push(t.splash - t.gesture);
    firstFrame.push(t.firstFrame - t.gesture);
    tuneBusy.push(await busy(page, 4000));

    await page.keyboard.press('x');
    await waitForText(page, 19, 27, '[стрелки - выбор, enter - запуск, q - выход]');
    await delay(3500);  // the tune is over
    menuBusy.push(await busy(page, 4000));
    await page.evaluate(() => {
      window.latencies = [];
      let pressed = null;
      document.addEventListener('keydown', (event) => { pressed = event.timeStamp; }, true);
      window.kx590.terminal.onRender(() => {
        if (pressed === null) return;
        window.latencies.push(performance.now() - pressed);
        pressed = null;
      });
    });
    for (let i = 0; i < 22; i++) {
      const down = i < 11;
      const before = await page.evaluate(() => window.latencies.length);
      await page.keyboard.press(down ? 'ArrowDown' : 'ArrowUp');
      await page.waitForFunction((n) => window.latencies.length > n, { timeout: 5000, polling: 5 }, before);
      await delay(30);
    }
    latency.push(...(await page.evaluate(() => window.latencies)));
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.kx590?.status === 0, { timeout: 5000 });
    await page.close();
    const checkPage = await openSite(chromium.browser, checkServer.url);
    digest.push(await checkPage.evaluate(() => {
      const t0 = performance.now();
      window.kx590.numberDigest(100000);
      return performance.now() - t0;
    }));
    await checkPage.close();

    // The quickest user: a key the moment the prompt shows, the terminal perhaps not yet open.
    const context = await chromium.browser.createBrowserContext();
    const early = await context.newPage();
    await early.goto(server.url, { waitUntil: 'domcontentloaded' });
    await early.waitForFunction(() => window.kx590?.status === 'ready', { polling: 2, timeout: 10000 });
    await early.keyboard.press('Space');
    await early.waitForFunction(() => window.kx590?.timings.splash !== undefined, { timeout: 10000 });
    keyAtReady.push(await early.evaluate(() => window.kx590.timings.splash));
    await context.close();
  }
  // At rest: blank page, then the menu after the whole tune, the value prompt (its cursor
  // blinking) and the exit screen, alternately.
  const idle = async () => {
    const before = browserCpu(chromium.browser);
    await delay(5000);
    return browserCpuSince(chromium.browser, before).total;
  };
  const blankIdle = [];
  const menuIdle = [];
  const promptIdle = [];
  const exitIdle = [];
  for (let run = 0; run < Math.min(runs, 3); run++) {
    const blank = await chromium.browser.newPage();
    await delay(1000);
    blankIdle.push(await idle());
    await blank.close();
    const page = await openSite(chromium.browser, server.url, { fresh: true });
    await page.waitForFunction(() => window.kx590?.offline === true, { timeout: 20000 });
    await page.keyboard.press('Space');
    await waitForText(page, 15, 63, 'Нажмите any key...');
    await delay(7500);
    await page.keyboard.press('x');
    await waitForText(page, 19, 27, '[стрелки - выбор, enter - запуск, q - выход]');
    await page.waitForFunction(() => window.kx590?.audio?.state() === 'suspended', { timeout: 10000, polling: 100 });
    await delay(500);
    menuIdle.push(await idle());
    await page.keyboard.press('Enter');
    await waitForText(page, 2, 1, 'Введите значение температуры по шкале Цельсия ');
    await delay(500);
    promptIdle.push(await idle());
    for (const key of ['1', 'Enter', 'n']) await page.keyboard.press(key);
    await page.waitForFunction(() => window.kx590?.status === 0, { timeout: 10000 });
    await delay(500);
    exitIdle.push(await idle());
    await page.close();
  }
  const line = (name, values, unit = 'ms') => console.log(`${name}: median ${median(values).toFixed(1)} ${unit} (${range(values)}, ${values.length} samples)`);
  line('page load to ready (navigation start to the start overlay)', ready);
  line('page load to the prompt shown (the frame after ready)', shown);
  line('page load to the terminal open (xterm.js evaluated, the terminal opened)', opened);
  line('page load to the sound prepared (audio context and worklet)', prepared);
  line('gesture to the splash frame written', firstFrame);
  line('gesture to the splash screen painted', gestureToSplash);
  line('page load to the splash, a key pressed at ready', keyAtReady);
  line('page load to the splash, a key pressed once the terminal is open', opened.map((o, i) => o + gestureToSplash[i]));
  line('key to screen in the menu (keydown to the repaint)', latency);
  line('main thread busy per second, tune playing under the splash', tuneBusy.map((b) => b / 4));
  line('main thread busy per second, menu waiting, no tune', menuBusy.map((b) => b / 4));
  line('number digest of 100,000 values in the page', digest);
  line('whole browser CPU over 5 s, a blank page', blankIdle);
  line('whole browser CPU over 5 s, the menu after the tune', menuIdle);
  line('whole browser CPU over 5 s, the value prompt', promptIdle);
  line('whole browser CPU over 5 s, the exit screen', exitIdle);
} finally {
  await chromium.close();
  await server.close();
  await checkServer.close();
}
