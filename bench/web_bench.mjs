// The measurements of bench/web_player.sh: node web_bench.mjs WORK SECONDS
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {chromium} = require('playwright-core');
const [work, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText);
const kb = (file) => (fs.statSync(path.join(work, file)).size / 1024).toFixed(1);
console.log(`single HTML file, built-in intro: ${kb('intro.html')} KiB (target: at most 400 KB)`);
console.log(`retrace.wasm: ${kb('site/retrace.wasm')} KiB (target: at most 150 KB); retrace.js: ${kb('site/retrace.js')} KiB`);

// A fresh profile each time (playwright makes one), so that the process CPU times of the
// whole browser can be read over the DevTools protocol.
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const browserCdp = await browser.newBrowserCDPSession();
// CPU seconds used so far by the browser's processes, by type (renderer, GPU, browser, ...).
const cpuTimes = async () => {
  const {processInfo} = await browserCdp.send('SystemInfo.getProcessInfo');
  const byType = {};
  for (const p of processInfo) byType[p.type] = (byType[p.type] ?? 0) + p.cpuTime;
  return byType;
};

// Frames a second: the Run API of the site's module, every frame scanned out to RGBA.
const site = path.join(work, 'site');
fs.writeFileSync(path.join(site, 'bench.html'), `<!doctype html><meta charset="utf-8"><script type="module">
import {Run} from './retrace.js';
const image = new Uint8Array(await (await fetch('intro.img')).arrayBuffer());
const results = [];
for (let round = 0; round < 3; ++round) {
  const run = await Run.create(image);
  run.scanEveryFrame(true);
  const frames = 10000;
  const t0 = performance.now();
  for (let f = 1; f <= frames; f += 100) run.runTo(f + 99);
  results.push(frames / ((performance.now() - t0) / 1000));
}
window.fps = results;
</script>`);
const server = http.createServer((req, res) => {
  const file = path.join(site, path.basename(new URL(req.url, 'http://x').pathname));
  if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  const type = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'}[path.extname(file)];
  res.writeHead(200, {'content-type': type ?? 'application/octet-stream'});
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
{
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/bench.html`);
  const fps = await page.waitForFunction(() => window.fps, null, {timeout: 120000}).then((h) => h.jsonValue());
  const best = Math.max(...fps);
  console.log(`frames a second with full RGBA scan-out: ${fps.map((f) => f.toFixed(0)).join(', ')} ` +
              `(best ${best.toFixed(0)}, ${(best / 70.086).toFixed(1)} x real time; target: at least 3000)`);
  await page.close();
}

// A real-time show of the single file: the time to the first frame, then the CPU it costs.
{
  const page = await browser.newPage({viewport: {width: 1280, height: 720}});
  await page.addInitScript(() => {
    window.addEventListener('load', () => { window.loadAt = performance.now(); });
    window.addEventListener('frame', () => { window.firstFrameAt ??= performance.now(); }, true);
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(`file://${path.join(work, 'intro.html')}`);
  await page.waitForFunction(() => window.loadAt !== undefined && window.firstFrameAt !== undefined);
  const t = await page.evaluate(() => ({load: window.loadAt, first: window.firstFrameAt}));
  console.log(`first frame on show: ${(t.first - t.load).toFixed(1)} ms after the load event ` +
              `(${t.first.toFixed(1)} ms after navigation start; target: within 100 ms of load)`);
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const frame0 = await page.evaluate(() => document.querySelector('retrace-player').frame);
  const m0 = await metric();
  const c0 = await cpuTimes();
  const wall0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const m1 = await metric();
  const c1 = await cpuTimes();
  const wall = (Date.now() - wall0) / 1000;
  const frame1 = await page.evaluate(() => document.querySelector('retrace-player').frame);
  const busy = (m1.TaskDuration - m0.TaskDuration) / wall;
  console.log(`real-time show: ${((frame1 - frame0) / wall).toFixed(2)} frames a second over ${wall.toFixed(1)} s; ` +
              `the page's main thread busy ${(100 * busy).toFixed(1)}% of one core ` +
              `(script ${(100 * (m1.ScriptDuration - m0.ScriptDuration) / wall).toFixed(1)}%)`);
  const share = Object.keys(c1).map((type) => `${type} ${(100 * (c1[type] - (c0[type] ?? 0)) / wall).toFixed(1)}%`);
  console.log(`process CPU time while playing, % of one core: ${share.join(', ')} (target: the page under 10%)`);
  await page.close();
}

// Ten players of one image on a page, seven of them out of sight (below the fold, or
// display: none): the CPU the page costs, against one player alone.
{
  const player = '<retrace-player src="intro.img" style="width: 200px; display: inline-block"></retrace-player>';
  fs.writeFileSync(path.join(site, 'one.html'), `<!doctype html><script type="module" src="retrace.js"></script>${player}`);
  fs.writeFileSync(path.join(site, 'ten.html'), `<!doctype html><script type="module" src="retrace.js"></script>
${player.repeat(3)}<div style="margin-top: 4000px">${player.repeat(6)}</div>
<retrace-player src="intro.img" style="display: none"></retrace-player>`);
  for (const name of ['one', 'ten']) {
    const page = await browser.newPage({viewport: {width: 1280, height: 720}});
    await page.goto(`http://127.0.0.1:${server.address().port}/${name}.html`);
    await page.waitForFunction(() => document.querySelector('retrace-player').frame > 30);
    const c0 = await cpuTimes();
    const wall0 = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const c1 = await cpuTimes();
    const wall = (Date.now() - wall0) / 1000;
    const frames = await page.evaluate(() => [...document.querySelectorAll('retrace-player')].map((p) => p.frame));
    console.log(`${name === 'one' ? 'one player' : 'ten players, seven out of sight'}: renderer ` +
                `${(100 * ((c1.renderer ?? 0) - (c0.renderer ?? 0)) / wall).toFixed(1)}% of one core; frames ${frames.join(' ')}`);
    await page.close();
  }
}
server.close();
await browser.close();
