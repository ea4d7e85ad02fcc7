// The browser measurements of bench/site_speed.sh: node site_bench.mjs SITE INTROS
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {chromium} = require('playwright-core');
const [site, intros] = process.argv.slice(2);

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
               '.png': 'image/png'};
const server = http.createServer((req, res) => {
  let file = path.join(site, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)));
  if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
  if (!file.startsWith(site) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, {'content-type': types[path.extname(file)] ?? 'application/octet-stream'});
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

// A key press in the search to the next frame painted with its results, typing word after word.
{
  const page = await browser.newPage({viewport: {width: 1280, height: 800}});
  await page.goto(`${origin}/`);
  await page.focus('#search');
  await page.waitForFunction(() => typeof window.retraceSearch === 'function');
  await page.waitForTimeout(500);  // search.js loaded on focus
  const times = await page.evaluate(async () => {
    const search = document.getElementById('search');
    const out = [];
    for (const query of ['x', 'xy', 'xylon', 'xylon9', 'xylon99', 'intro', 'intro number 5', 'thanks', 'zzz', '']) {
      const start = performance.now();
      search.value = query;
      search.dispatchEvent(new KeyboardEvent('keydown', {key: query.at(-1) ?? 'Backspace'}));
      search.dispatchEvent(new Event('input'));
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      out.push(performance.now() - start);
    }
    return out;
  });
  console.log(`search over ${intros} intros, key press to results painted: median ${median(times).toFixed(1)} ms, ` +
              `worst ${Math.max(...times).toFixed(1)} ms (target: within 50 ms)`);
  await page.close();
}

// An intro page: its load event to the player's first frame on show, the median of five.
{
  const slugs = fs.readdirSync(path.join(site, 'intro')).slice(0, 5);
  const times = [];
  for (const slug of slugs) {
    const page = await browser.newPage({viewport: {width: 1280, height: 800}});
    await page.addInitScript(() => {
      window.addEventListener('load', () => { window.loadAt = performance.now(); });
      window.addEventListener('frame', () => { window.firstFrameAt ??= performance.now(); }, true);
    });
    await page.goto(`${origin}/intro/${slug}/`);
    await page.waitForFunction(() => window.loadAt !== undefined && window.firstFrameAt !== undefined);
    times.push(await page.evaluate(() => window.firstFrameAt - window.loadAt));
    await page.close();
  }
  console.log(`intro page, load event to first frame: median ${median(times).toFixed(1)} ms of ${times.length} pages ` +
              `(target: within 100 ms)`);
}
await browser.close();
server.close();
