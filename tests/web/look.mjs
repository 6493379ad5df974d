import { chromium } from 'playwright-core';
import fs from 'node:fs';
const [url, shot, waitMs] = process.argv.slice(2);
const dir = fs.mkdtempSync('/tmp/wt27-chrome-');
const browser = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', headless: true, viewport: { width: 800, height: 600 },
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'] });
const page = browser.pages()[0] || await browser.newPage();
page.on('console', m => console.log('console:', m.text()));
page.on('pageerror', e => console.log('pageerror:', e.message));
await page.goto(url);
await page.waitForTimeout(Number(waitMs || 8000));
await page.screenshot({ path: shot });
await browser.close();
