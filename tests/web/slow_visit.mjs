// A first visit on a slow phone line, for docs/benchmarks.md (run by hand, never a test): the
// site from build-web/ under DevTools' Slow 4G network and 4 x CPU throttling, served by the
// repository's small server (scripts/serve_site.py, the .br copies sent as they are) and by
// `python3 -m http.server` (every file as it is), fresh visits alternating; the time from
// navigation start to the start prompt (the page ready for the gesture) and the bytes moved.
//     node tests/web/slow_visit.mjs [runs]
import { PredefinedNetworkConditions } from 'puppeteer-core';

import { launchBrowser } from './browser.mjs';
import { root, runPythonServer, site } from './site_server.mjs';

const runs = Number(process.argv[2] || 5);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const servers = {
  'scripts/serve_site.py': await runPythonServer(root, ['scripts/serve_site.py', '--port', '0', site], /127\.0\.0\.1:(\d+)\//),
  'python3 -m http.server': await runPythonServer(root, ['-m', 'http.server', '-d', site, '--bind', '127.0.0.1', '0'], /port (\d+)/),
};
const chromium = await launchBrowser();
try {
  const results = Object.fromEntries(Object.keys(servers).map((name) => [name, { ready: [], shown: [], bytes: [] }]));
  for (let run = 0; run < runs; run++) {
    for (const [name, server] of Object.entries(servers)) {
      const context = await chromium.browser.createBrowserContext();
      const page = await context.newPage();
      await page.emulateNetworkConditions(PredefinedNetworkConditions['Slow 4G']);
      await page.emulateCPUThrottling(4);
      let bytes = 0;
      const session = await page.createCDPSession();
      await session.send('Network.enable');
      session.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; });
      await page.goto(server.url, { waitUntil: 'load', timeout: 60000 });
      await page.waitForFunction(() => window.kx590 && window.kx590.status === 'ready' && window.kx590.timings.shown !== undefined,
                                 { timeout: 60000, polling: 50 });
      const t = await page.evaluate(() => window.kx590.timings);
      results[name].ready.push(t.ready);
      results[name].shown.push(t.shown);
      results[name].bytes.push(bytes);
      await session.detach();
      await context.close();
    }
  }
  console.log(`First visit, Slow 4G and 4 x CPU throttling, ${runs} runs each (median, range):`);
  for (const [name, r] of Object.entries(results)) {
    const range = (values) => `${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)}`;
    console.log(`  ${name}: ready ${median(r.ready).toFixed(0)} ms (${range(r.ready)}), prompt shown ${median(r.shown).toFixed(0)} ms ` +
                `(${range(r.shown)}), ${(median(r.bytes) / 1024).toFixed(0)} KB moved before the prompt`);
  }
} finally {
  await chromium.close();
  for (const server of Object.values(servers)) server.close();
}
