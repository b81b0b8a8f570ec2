// figures.mjs: the page's size and start, as figures (a benchmark, not a test): the bytes of
// build-web/nestmate.html and the same gzipped (level 9), and the time from navigation to
// the first frame the program paints (its loading message; the title follows after the PC's
// pause of 18 timer ticks), in headless Chromium from the file, over several loads.
// Usage: node tests/web/figures.mjs [LOADS]; NESTMATE_WEB_BUILD names the web build.
import fs from 'node:fs';
import zlib from 'node:zlib';

import {kPage, startBrowser} from './browser.mjs';

const loads = Number(process.argv[2] || 10);
const bytes = fs.readFileSync(kPage);
console.log(`page: ${bytes.length} bytes, ${zlib.gzipSync(bytes, {level: 9}).length} gzipped (${kPage})`);

const chromium = await startBrowser();
try {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const page = await chromium.browser.newPage();
    await page.goto(`file://${kPage}`);
    await page.waitForFunction(() => window.nestmateFirstFrame !== undefined, {timeout: 10000});
    times.push(await page.evaluate(() => window.nestmateFirstFrame));
    await page.close();
  }
  times.sort((a, b) => a - b);
  const ms = (t) => t.toFixed(0);
  console.log(`navigation to first frame: median ${ms(times[times.length >> 1])} ms, ` +
              `best ${ms(times[0])} ms, worst ${ms(times[times.length - 1])} ms over ${loads} loads`);
} finally {
  await chromium.close();
}
