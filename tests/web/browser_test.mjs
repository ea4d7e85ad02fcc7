// Browser checks of the web player, run by browser.sh with the pages and the expected frames
// it made: node browser_test.mjs WORK NAME:ESC:FRAME,FRAME,... ...
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

const [work, ...caseArgs] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
};

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-chromium-'));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// A page with its uncaught exceptions and console errors kept.
async function open(url) {
  const page = await browser.newPage();
  page.errors = [];
  page.consoleErrors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') page.consoleErrors.push(m.text()); });
  await page.goto(url);
  return page;
}

const fileUrl = (name) => `file://${path.join(work, name)}`;

// The canvas of the player after stepping to frame n, as RGB bytes.
async function frameRgb(page, selector, n) {
  const base64 = await page.evaluate(async ({selector, n}) => {
    const player = document.querySelector(selector);
    await player.ready;
    await player.step(n);
    const canvas = player.shadowRoot.querySelector('canvas');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array(rgba.length / 4 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
    }
    let s = '';
    for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
    return btoa(s);
  }, {selector, n});
  return Buffer.from(base64, 'base64');
}

// Pixel for pixel against `retrace shot`, with Esc right after frame `esc` on both sides.
for (const arg of caseArgs) {
  const [name, esc, list] = arg.split(':');
  const frames = list.split(',').map(Number).sort((a, b) => a - b);
  const page = await open(fileUrl(`${name}.html`));
  let escSent = false;
  for (const n of frames) {
    if (!escSent && n > Number(esc)) {
      await page.evaluate(async (e) => {
        const player = document.querySelector('retrace-player');
        await player.step(e);
        player.key('Escape');
      }, Number(esc));
      escSent = true;
    }
    const got = await frameRgb(page, 'retrace-player', n);
    const want = fs.readFileSync(path.join(work, `${name}-${n}.rgb`));
    let differ = -1;
    for (let i = 0; i < want.length && differ < 0; ++i) if (got[i] !== want[i]) differ = i;
    check(got.length === want.length && differ < 0,
          `${name}: frame ${n} equals retrace shot` + (differ >= 0 ? ` (first difference at pixel ${differ / 3 | 0})` : ''));
  }
  check(page.errors.length === 0, `${name}: no uncaught exception (${page.errors.join('; ')})`);
  await page.close();
}

// The shown frame against a file of retrace shot's pixels: the first differing pixel, or -1.
function differs(got, name) {
  const want = fs.readFileSync(path.join(work, name));
  if (got.length !== want.length) return 0;
  for (let i = 0; i < want.length; ++i) if (got[i] !== want[i]) return i / 3 | 0;
  return -1;
}

// step() in any order shows the frame asked for: the same frame twice, adjacent frames,
// backwards; a key after step(k) lands right after frame k, as KEY@k does in --keys, whether
// named in the --keys notation or as a KeyboardEvent.code, or given as scan codes.
{
  const page = await open(fileUrl('builtin.html'));
  const order = [31, 31, 30, 1, 0, 0, 1, 333, 30];
  const wrong = [];
  for (const n of order) {
    const at = differs(await frameRgb(page, 'retrace-player', n), `builtin-${n}.rgb`);
    if (at >= 0) wrong.push(`${n} (pixel ${at})`);
  }
  check(wrong.length === 0, `step in the order ${order.join(', ')} shows each frame as retrace shot does` +
        (wrong.length ? `; not ${wrong.join(', ')}` : ''));
  await page.evaluate(async () => {
    const player = document.querySelector('retrace-player');
    await player.step(400);
    await player.step(400);
    player.key('esc');
  });
  check(differs(await frameRgb(page, 'retrace-player', 420), 'builtin-420.rgb') < 0,
        'a key after step(400) twice lands right after frame 400, as esc@400');
  for (const [what, key] of [['space', 'space'], ['Space', 'Space'], ['0x39', 0x39],
                             ['{make, break}', {make: [0x39], break: [0xb9]}]]) {
    await page.evaluate(async (key) => {
      const player = document.querySelector('retrace-player');
      await player.step(5);
      player.key(key);
    }, key);
    const at60 = differs(await frameRgb(page, 'retrace-player', 60), 'space-60.rgb');
    const at130 = differs(await frameRgb(page, 'retrace-player', 130), 'space-130.rgb');
    check(at60 < 0 && at130 < 0, `key(${what}) after step(5): frames 60 and 130 as space@5 makes them`);
  }
  const events = await page.evaluate(async () => {
    const player = document.querySelector('retrace-player');
    await player.step(0);
    const seen = [];
    const listener = (e) => seen.push(`${e.detail.frame}${e.detail.drawn ? '*' : ''}`);
    player.addEventListener('frame', listener);
    await player.step(50);
    player.removeEventListener('frame', listener);
    return seen.join(' ');
  });
  check(events === Array.from({length: 50}, (_, i) => `${i + 1}${i === 49 ? '*' : ''}`).join(' '),
        `a "frame" event for every frame passed, the last drawn (${events.slice(0, 40)}...)`);
  // A key script, as --keys takes it: stepped to in any order, the frames of space@5.
  await page.evaluate(() => document.querySelector('retrace-player').setKeys('space@5,esc@400'));
  const wrongScripted = [];
  for (const n of [130, 60, 130]) {
    if (differs(await frameRgb(page, 'retrace-player', n), `space-${n}.rgb`) >= 0) wrongScripted.push(n);
  }
  check(wrongScripted.length === 0,
        `setKeys('space@5,esc@400'): frames 130, 60, 130 as --keys makes them (not ${wrongScripted.join(', ')})`);
  const refused = await page.evaluate(() =>
    document.querySelector('retrace-player').setKeys('hyper@1').then(() => 'taken', (e) => e.message));
  check(refused.startsWith("--keys: 'hyper@1': unknown key 'hyper'"), `a wrong key script is refused: "${refused}"`);
  // Played, not stepped: the script's Esc ends the show by itself.
  const ended = await page.evaluate(async () => {
    const player = document.querySelector('retrace-player');
    await player.setKeys('esc@40');
    player.start();
    await new Promise((resolve) => player.addEventListener('end', resolve, {once: true}));
    return {code: player.exitCode, text: player.screenText.trim().length > 0};
  });
  check(ended.code === 0 && ended.text, `played with the script esc@40, the show ends with its end screen`);
  await page.evaluate(() => document.querySelector('retrace-player').setKeys(''));

  const bad = await page.evaluate(() => {
    try {
      document.querySelector('retrace-player').key('hyper');
      return 'taken';
    } catch (e) {
      return e.message;
    }
  });
  check(bad.startsWith('retrace-player: no key hyper'), `an unknown key is refused: "${bad}"`);
  check(page.errors.length === 0, `step and key: no uncaught exception (${page.errors.join('; ')})`);
  await page.close();
}

// The picture fills the 4:3 box, as the window shows it; pixel-exact gives a 16:10 box with a
// picture pixel for each of the 640x400.
{
  const page = await open(fileUrl('tiles.html'));
  const boxes = await page.evaluate(async () => {
    const player = document.querySelector('retrace-player');
    await player.ready;
    const measure = () => {
      const host = player.getBoundingClientRect();
      const canvas = player.shadowRoot.querySelector('canvas');
      const shown = canvas.getBoundingClientRect();
      return {host: [host.width, host.height], canvas: [shown.width, shown.height], fit: getComputedStyle(canvas).objectFit};
    };
    player.style.width = '400px';
    const fourThree = measure();
    player.style.width = '640px';
    player.setAttribute('pixel-exact', '');
    const exact = measure();
    return {fourThree, exact};
  });
  check(boxes.fourThree.host.join('x') === '400x300' && boxes.fourThree.canvas.join('x') === '400x300' &&
        boxes.fourThree.fit === 'fill', `a 400-wide player shows the picture 400x300 (${JSON.stringify(boxes.fourThree)})`);
  check(boxes.exact.canvas.join('x') === '640x400', `pixel-exact at 640 wide: 640x400 (${JSON.stringify(boxes.exact)})`);
  await page.close();
}

// Pacing, with requestAnimationFrame driven by hand: 70.086 frames a second from the
// timestamps whatever their rate, no drift over minutes, and no burst after a pause (a
// hidden tab gets no animation frames).
{
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.addInitScript(() => {
    let queue = [];
    window.requestAnimationFrame = (callback) => queue.push(callback);
    window.cancelAnimationFrame = () => {};
    window.driveAnimationFrame = (time) => {
      const due = queue;
      queue = [];
      for (const callback of due) callback(time);
      return document.querySelector('retrace-player').frame;
    };
  });
  await page.goto(fileUrl('tiles.html'));
  await page.evaluate(() => document.querySelector('retrace-player').ready);
  const drive = (t) => page.evaluate((time) => window.driveAnimationFrame(time), t);
  const start = 1000;
  const first = await drive(start);
  const worst = await page.evaluate(({start, first}) => {  // five minutes at an odd, slow rate
    let worst = 0;
    for (let t = start; t <= start + 300000; t += 199) {
      worst = Math.max(worst, Math.abs(window.driveAnimationFrame(t) - first - (t - start) * 70.086 / 1000));
    }
    return worst;
  }, {start, first});
  check(worst <= 1, `pacing: five minutes of frames within one frame of 70.086 Hz (worst ${worst.toFixed(3)})`);
  const before = await drive(start + 300000);
  const afterGap = await drive(start + 310000);  // ten seconds without animation frames
  let next = afterGap;
  for (let t = start + 310200; t <= start + 311000; t += 200) next = await drive(t);
  check(afterGap === before + 1 && Math.abs(next - afterGap - 70.086) < 1,
        `pacing: after a pause the show goes on without a burst (${before} -> ${afterGap} -> ${next})`);
  check(page.errors.length === 0, 'pacing: no uncaught exception');
  await page.close();
}

// Real keys and a click end the show: the outro runs and the end screen comes as text.
const endedBy = async (page, act) => {
  await page.evaluate(() => document.querySelector('retrace-player').ready);
  await page.waitForFunction(() => document.querySelector('retrace-player').frame >= 10);
  await act(page);
  await page.waitForFunction(() => document.querySelector('retrace-player').ended, null, {timeout: 20000});
  return page.evaluate(() => {
    const p = document.querySelector('retrace-player');
    return {text: p.screenText, exitText: p.exitText, exitCode: p.exitCode, state: p.dataset.state};
  });
};
for (const [what, act] of [
  ['Escape', (p) => p.keyboard.press('Escape')],
  ['keypad minus', (p) => p.keyboard.press('NumpadSubtract')],
  ['a click', (p) => p.click('retrace-player')],
]) {
  const page = await open(fileUrl('tiles.html'));
  const end = await endedBy(page, act);
  check(end.state === 'ended' && end.text.startsWith('RETRACE END'), `${what} ends the show with the end screen as text`);
  check(end.exitText === '\r\n\r\nbye\u2190\r\n' && end.exitCode === 0, `${what}: the exit text and code reach the page`);
  await page.close();
}
{
  // Keys that do not end the show leave it running; keys reach only the focused player.
  const page = await open(fileUrl('tiles.html'));
  await page.evaluate(() => document.querySelector('retrace-player').ready);
  await page.keyboard.press('Space');
  await page.keyboard.press('Enter');
  await page.evaluate(() => document.querySelector('retrace-player').blur());
  await page.keyboard.press('Escape');
  await page.waitForTimeout(300);
  check(!(await page.evaluate(() => document.querySelector('retrace-player').ended)),
        'other keys, and Esc without focus, leave the show running');
  await page.close();
}
{
  const page = await open(fileUrl('builtin.html'));
  const end = await endedBy(page, (p) => p.keyboard.press('Escape'));
  check(end.state === 'ended' && end.text.trim().length > 0, 'built-in intro: Esc brings its end screen');
  await page.close();
}

// Bad content: one line in the box and in the console, no uncaught exception.
{
  const page = await open(fileUrl('tiles.html'));
  const shown = await page.evaluate(async () => {
    const p = document.querySelector('retrace-player');
    await p.ready;
    const result = await p.load(new Uint8Array(1000)).then(() => 'loaded', (e) => e.message);
    return {result, box: p.shadowRoot.querySelector('.error').textContent, state: p.dataset.state};
  });
  const line = 'retrace: content image: not a content image: 1000 bytes, where an image has 159097';
  check(shown.state === 'error' && shown.box === line, `wrong size: the box says "${shown.box}"`);
  check(page.consoleErrors.includes(line) && page.errors.length === 0, 'wrong size: the console has the line, no exception');
  await page.close();
}

// A site folder from a static server: index.html plays; two players on one page run apart;
// a wrong-size src shows the one line.
const site = path.join(work, 'site');
fs.copyFileSync(path.join(work, 'tiles.img'), path.join(site, 'tiles.img'));
fs.writeFileSync(path.join(site, 'short.img'), Buffer.alloc(159096));
fs.writeFileSync(path.join(site, 'two.html'), `<!doctype html><meta charset="utf-8">
<script type="module" src="retrace.js"></script>
<retrace-player id="a" src="intro.img" style="width:320px"></retrace-player>
<retrace-player id="b" src="tiles.img" style="width:320px"></retrace-player>
<retrace-player id="c" src="short.img" style="width:320px"></retrace-player>`);
fs.writeFileSync(path.join(site, 'poster.html'), `<!doctype html><meta charset="utf-8">
<script type="module" src="retrace.js"></script>
<retrace-player src="intro.img" poster="poster.png" style="width:320px"></retrace-player>`);
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
               '.png': 'image/png'};
// The work folder from a static server: site/ and gallery/ under it.
// Requests by path, and pages served with a Content-Security-Policy: ?policy=site or
// ?policy=single, the one `retrace web --csp` printed for that form.
const requests = new Map();
const policies = {
  site: fs.readFileSync(path.join(work, 'site-policy.txt'), 'utf8').trim(),
  single: fs.readFileSync(path.join(work, 'single-policy.txt'), 'utf8').trim(),
};
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  requests.set(url.pathname, (requests.get(url.pathname) ?? 0) + 1);
  const policy = policies[url.searchParams.get('policy')];
  if (policy) res.setHeader('content-security-policy', policy);
  const file = path.join(work, path.normalize(decodeURIComponent(url.pathname)));
  if (!file.startsWith(work) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    const index = path.join(file, 'index.html');
    if (!fs.existsSync(index)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, {'content-type': 'text/html'});
    res.end(fs.readFileSync(index));
    return;
  }
  res.writeHead(200, {'content-type': types[path.extname(file)] ?? 'application/octet-stream'});
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
{
  const page = await open(`${origin}/site/`);
  await page.waitForFunction(() => document.querySelector('retrace-player').frame >= 20, null, {timeout: 10000});
  check(page.errors.length === 0, 'site: index.html plays from a static server');
  await page.keyboard.press('Escape');  // the page's player has focus from the start
  const ended = await page.waitForFunction(() => document.querySelector('retrace-player').ended, null, {timeout: 20000})
      .then(() => true, () => false);
  check(ended, 'site: Esc reaches the player without a click first');
  await page.close();
}
{
  const page = await open(`${origin}/site/two.html`);
  await page.waitForFunction(() => document.getElementById('a').frame >= 10 && document.getElementById('b').frame >= 10,
                             null, {timeout: 10000});
  await page.evaluate(() => document.getElementById('b').key('Escape'));
  await page.waitForFunction(() => document.getElementById('b').ended, null, {timeout: 20000});
  const before = await page.evaluate(() => document.getElementById('a').frame);
  await page.waitForTimeout(300);
  const a = await page.evaluate(() => ({frame: document.getElementById('a').frame, ended: document.getElementById('a').ended}));
  check(!a.ended && a.frame > before, `two players: one ends, the other plays on (frame ${before} -> ${a.frame})`);
  const c = await page.evaluate(() => document.getElementById('c').shadowRoot.querySelector('.error').textContent);
  check(c === 'retrace: short.img: not a content image: 159096 bytes, where an image has 159097',
        `a wrong-size src shows one line: "${c}"`);
  check(page.errors.length === 0, 'two players: no uncaught exception');
  await page.close();
}
{
  // A poster without autoplay: the poster shows and the show waits; a click starts it, and the
  // poster goes once the show's frames show something.
  const page = await open(`${origin}/site/poster.html`);
  await page.evaluate(() => document.querySelector('retrace-player').ready);
  await page.waitForTimeout(300);
  const waiting = await page.evaluate(() => {
    const p = document.querySelector('retrace-player');
    const poster = p.shadowRoot.querySelector('.poster');
    return {frame: p.frame, poster: getComputedStyle(poster).display, loaded: poster.complete && poster.naturalWidth};
  });
  check(waiting.frame === 0 && waiting.poster === 'block' && waiting.loaded === 640,
        `poster without autoplay: it shows and the show waits (${JSON.stringify(waiting)})`);
  await page.click('retrace-player');
  const started = await page.waitForFunction(() => {
    const p = document.querySelector('retrace-player');
    return p.frame > 10 && !('poster' in p.dataset) && !p.ended;
  }, null, {timeout: 20000}).then(() => true, () => false);
  check(started, 'poster: a click starts the show, and the poster goes when its frames show something');
  check(page.errors.length === 0, 'poster: no uncaught exception');
  await page.close();
}
// Under the strict policy `retrace web --csp` names, both page forms play with nothing refused.
for (const [url, what] of [[`${origin}/strict.html?policy=single`, 'the single file'],
                           [`${origin}/site/?policy=site`, 'a site folder']]) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  const refused = [];
  page.on('console', (m) => { if (m.type() === 'error') refused.push(m.text()); });
  await page.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  await page.goto(url);
  const played = await page.waitForFunction(() => document.querySelector('retrace-player')?.frame >= 20, null,
                                            {timeout: 10000}).then(() => true, () => false);
  const styled = await page.evaluate(() => {
    const p = document.querySelector('retrace-player');
    return getComputedStyle(p.shadowRoot.querySelector('canvas')).position === 'absolute' &&
      getComputedStyle(document.body).backgroundColor === 'rgb(0, 0, 0)';
  });
  const violations = await page.evaluate(() => window.violations);
  check(played && styled && violations.length === 0 && refused.length === 0 && page.errors.length === 0,
        `strict policy: ${what} plays and is styled, nothing refused (${[...violations, ...refused, ...page.errors].join('; ')})`);
  await page.close();
}

{
  // Ten players of one src: one fetch; seven of them below the fold pause, and go on from
  // where they were once scrolled to.
  fs.writeFileSync(path.join(site, 'ten.html'), `<!doctype html><meta charset="utf-8">
<script type="module" src="retrace.js"></script>
<style>retrace-player { width: 160px; display: inline-block; } .far { margin-top: 3000px; }</style>
${'<retrace-player class="near" src="tiles.img"></retrace-player>'.repeat(3)}
<div class="far">${'<retrace-player class="off" src="tiles.img"></retrace-player>'.repeat(6)}
<retrace-player class="off" src="tiles.img" style="display: none"></retrace-player></div>`);
  requests.delete('/site/tiles.img');
  const page = await open(`${origin}/site/ten.html`);
  await page.waitForFunction(() => [...document.querySelectorAll('.near')].every((p) => p.frame >= 100), null,
                             {timeout: 20000});
  const frames = await page.evaluate(() => [...document.querySelectorAll('retrace-player')].map((p) => p.frame));
  const offscreen = frames.slice(3);
  check(offscreen.every((f) => f < 10), `ten players: the seven nobody sees stay put (${frames.join(' ')})`);
  check(requests.get('/site/tiles.img') === 1, `ten players of one src: ${requests.get('/site/tiles.img')} fetch(es)`);
  await page.evaluate(() => document.querySelector('.far').scrollIntoView());
  const before = offscreen[0];
  const resumed = await page.waitForFunction((b) => document.querySelector('.off').frame > b + 20, before,
                                             {timeout: 10000}).then(() => true, () => false);
  const after = await page.evaluate(() => document.querySelector('.off').frame);
  check(resumed && after < before + 120, `scrolled to, a paused player goes on from its frame (${before} -> ${after})`);
  await page.close();
}

{
  // Assistive technology: the player as an application named for its keys, the fullscreen
  // button by its name; F2 pauses and goes on, said aloud; the end said aloud too.
  const page = await open(`${origin}/site/`);
  await page.waitForFunction(() => document.querySelector('retrace-player').frame >= 10, null, {timeout: 10000});
  const cdp = await page.context().newCDPSession(page);
  const {nodes} = await cdp.send('Accessibility.getFullAXTree');
  const named = nodes.filter((n) => !n.ignored).map((n) => `${n.role?.value}:${n.name?.value ?? ''}`);
  check(named.includes('application:intro, Esc to end') && named.includes('button:Fullscreen'),
        `the accessibility tree names the player and its button (${named.filter((n) => !n.startsWith('generic') && !n.startsWith('none')).join(', ')})`);
  await page.keyboard.press('F2');
  const paused = await page.evaluate(() => document.querySelector('retrace-player').frame);
  await page.waitForTimeout(400);
  const still = await page.evaluate(() => ({
    frame: document.querySelector('retrace-player').frame,
    said: document.querySelector('retrace-player').shadowRoot.querySelector('.said').textContent,
  }));
  await page.keyboard.press('F2');
  const goesOn = await page.waitForFunction((f) => document.querySelector('retrace-player').frame > f + 10, paused,
                                            {timeout: 5000}).then(() => true, () => false);
  check(still.frame === paused && still.said.startsWith('Paused') && goesOn,
        `F2 pauses and goes on (${paused} -> ${still.frame}, "${still.said}")`);
  await page.keyboard.press('Escape');
  const said = await page.waitForFunction(() => {
    const p = document.querySelector('retrace-player');
    return p.ended && p.shadowRoot.querySelector('.said').textContent.includes('ended');
  }, null, {timeout: 20000}).then(() => true, () => false);
  check(said, 'the end is said in a live region');
  await page.close();
}

{
  // A viewer who asks for reduced motion: nothing plays until asked (Enter here).
  const page = await browser.newPage();
  await page.emulateMedia({reducedMotion: 'reduce'});
  await page.goto(`${origin}/site/`);
  await page.evaluate(() => document.querySelector('retrace-player').ready);
  await page.waitForTimeout(500);
  const waiting = await page.evaluate(() => document.querySelector('retrace-player').frame);
  await page.keyboard.press('Enter');
  const started = await page.waitForFunction(() => document.querySelector('retrace-player').frame > 10, null,
                                             {timeout: 5000}).then(() => true, () => false);
  check(waiting === 0 && started, `reduced motion: the show waits for Enter (frame ${waiting} after 0.5 s)`);
  await page.close();
}

{
  // A collection's site: a card for each intro, the broken file listed, a search that finds an
  // intro by a word deep in its scroll text, sorting, keyboard navigation, and a card that
  // opens the intro's page, which plays as retrace shot records it.
  const page = await open(`${origin}/gallery/`);
  // Cards come a page at a time as the list scrolls into view: at the end, all of them.
  await page.keyboard.press('End');
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  const cards = await page.waitForFunction(() => document.querySelectorAll('#cards > li').length === 33, null,
                                           {timeout: 5000}).then(() => 33, () => page.evaluate(() =>
                                             document.querySelectorAll('#cards > li').length));
  const counted = await page.textContent('#count');
  check(cards === 33 && counted === '33 intros', `gallery: a card for each of the 33 intros (${cards}, "${counted}")`);
  const unreadable = await page.textContent('#unreadable');
  check(unreadable.includes('zips/BROKEN.ZIP'), 'gallery: the broken ZIP is listed');

  await page.fill('#search', 'xylon17');
  const found = await page.waitForFunction(() => {
    const shown = [...document.querySelectorAll('#cards > li')];
    return shown.length === 1 && shown[0].querySelector('a').getAttribute('href') === 'intro/loose-intro17-exe/' && shown[0].querySelector('.hit mark') &&
      document.getElementById('count').textContent === '1 of 33 intros match';
  }, null, {timeout: 5000}).then(() => true, () => false);
  check(found, 'gallery: the search finds an intro by a word deep in its scroll text, and shows it in context');
  await page.fill('#search', 'intro number thanks');
  const all = await page.textContent('#count');
  check(all === '33 of 33 intros match', `gallery: words found anywhere in the text, the end screen's too ("${all}")`);
  await page.fill('#search', 'no such word');
  const none = await page.evaluate(() => document.getElementById('count').textContent);
  check(none === '0 of 33 intros match', `gallery: no match says so ("${none}")`);
  await page.press('#search', 'Escape');

  await page.selectOption('#sort', 'length');
  const lengths = await page.evaluate(() => [...document.querySelectorAll('#cards > li')].map((li) => Number(li.dataset.l)));
  check(lengths.length > 1 && lengths.every((l, i) => i === 0 || lengths[i - 1] <= l), 'gallery: sorting by length');
  await page.selectOption('#sort', 'where');
  const firstPlace = await page.textContent('#cards > li:first-child i');
  check(firstPlace === 'loose/INTRO1.EXE', `gallery: sorting by place ("${firstPlace}" first)`);

  // Keys: "/" goes to the search, down to the first card, right to the next, down a row, and
  // Home back to the first.
  await page.focus('body');
  await page.keyboard.press('/');
  const focusedSearch = await page.evaluate(() => document.activeElement.id === 'search');
  await page.keyboard.press('ArrowDown');
  const focus = () => page.evaluate(() => {
    const li = document.activeElement.closest('li');
    return li ? {slug: li.querySelector('a').getAttribute('href').slice(6, -1), top: li.getBoundingClientRect().top} : null;
  });
  const first = await focus();
  await page.keyboard.press('ArrowRight');
  const second = await focus();
  await page.keyboard.press('ArrowDown');
  const below = await focus();
  await page.keyboard.press('Home');
  const home = await focus();
  check(focusedSearch && first?.slug === 'loose-intro1-exe' && second?.slug === 'loose-intro10-exe' &&
        below && below.top > second.top && home?.slug === 'loose-intro1-exe',
        `gallery: keyboard navigation (${JSON.stringify({focusedSearch, first, second, below, home})})`);
  await Promise.all([page.waitForURL(/intro\/loose-intro1-exe\/$/), page.keyboard.press('Enter')]);
  await page.evaluate(async () => {
    const player = document.querySelector('retrace-player');
    await player.ready;
    await player.step(250);
  });
  for (const n of [0, 1, 60, 200, 251, 300]) {
    if (n === 251) await page.evaluate(async () => {
      const player = document.querySelector('retrace-player');
      await player.step(250);
      player.key('Escape');
    });
    const at = differs(await frameRgb(page, 'retrace-player', n), `gallery-${n}.rgb`);
    check(at < 0, `gallery: the intro's page shows frame ${n} as retrace shot does` + (at >= 0 ? ` (pixel ${at})` : ''));
  }
  check(page.errors.length === 0 && page.consoleErrors.length === 0,
        `gallery: no error on the intro's page (${[...page.errors, ...page.consoleErrors].join('; ')})`);
  await page.close();

  // A crawler from the index: every link and source of every page of the site answers.
  const seen = new Set();
  const queue = [`${origin}/gallery/`];
  const missing = [];
  const crawler = await browser.newPage();  // its request API only
  while (queue.length > 0) {
    const url = queue.shift();
    if (seen.has(url)) continue;
    seen.add(url);
    const response = await crawler.request.get(url);
    if (!response.ok()) { missing.push(url); continue; }
    if (!(response.headers()['content-type'] ?? '').startsWith('text/html')) continue;
    // The page as served, as a crawler without scripts reads it.
    const html = await response.text();
    const links = [...html.matchAll(/\b(?:href|src|poster)="([^"]*)"/g)].map((m) => new URL(m[1], url).href);
    for (const link of links) {
      if (!link.startsWith(origin)) missing.push(`${url} -> ${link} (outside)`);
      else if (!seen.has(link)) queue.push(link);
    }
  }
  await crawler.close();
  check(missing.length === 0 && seen.size > 33 * 4,
        `gallery: a crawler finds every link answering (${seen.size} URLs; ${missing.slice(0, 5).join(', ')})`);
}
server.close();
await browser.close();
fs.rmSync(userDataDir, {recursive: true, force: true});
if (failures.length > 0) {
  console.error(`${failures.length} failed:\n  ${failures.join('\n  ')}`);
  process.exit(1);
}
