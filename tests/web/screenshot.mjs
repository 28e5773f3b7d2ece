// A picture of the page in a browser for the README: the menu, in headless Chromium, from the
// site in build-web/ (scripts/web.sh builds it).
//     node tests/web/screenshot.mjs [docs/pictures/browser.png]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, openSite, waitForText } from './browser.mjs';
import { serveSite } from './site_server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const output = path.resolve(process.argv[2] || path.join(root, 'docs/pictures/browser.png'));

const server = await serveSite(process.env.KX590_SITE || path.join(root, 'build-web'));
const chromium = await launchBrowser();
try {
  const page = await openSite(chromium.browser, server.url);
  await page.keyboard.press('Space');
  await waitForText(page, 15, 63, 'Нажмите any key...');
  await page.keyboard.press('x');
  await waitForText(page, 19, 27, '[стрелки - выбор, enter - запуск, q - выход]');
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => window.kx590?.terminal?.buffer.active.getLine(5).getCell(9).getBgColor() === 0xaaaaaa,
                             { timeout: 5000, polling: 20 });
  // The cursor is hidden in the menu; let the last paint land.
  await new Promise((resolve) => setTimeout(resolve, 300));
  fs.mkdirSync(path.dirname(output), { recursive: true });
  // The screen and the status line under it, with a margin of the page around them.
  const clip = await page.evaluate(() => {
    const a = document.getElementById('machine').getBoundingClientRect();
    const b = document.getElementById('status-line').getBoundingClientRect();
    const margin = 16;
    const x = Math.min(a.left, b.left) - margin;
    const y = a.top - margin;
    return { x, y, width: Math.max(a.right, b.right) + margin - x, height: b.bottom + margin - y };
  });
  await page.screenshot({ path: output, clip });
  console.log(`wrote ${path.relative(process.cwd(), output)}`);
} finally {
  await chromium.close();
  await server.close();
}
