// The built site served on 127.0.0.1 and one headless Chromium, for a whole test file: made
// before its first test, closed after its last. `use` is handed both once they are up.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { launchBrowser } from './browser.mjs';
import { serveSite } from './site_server.mjs';

export function siteInBrowser(site, use) {
  let server;
  let chromium;
  before(async () => {
    assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: run scripts/web.sh first`);
    server = await serveSite(site);
    chromium = await launchBrowser({ backgrounding: false });
    use(server, chromium);
  });
  after(async () => {
    await chromium?.close();
    await server?.close();
  });
}
