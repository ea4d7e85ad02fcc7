// SPDX-License-Identifier: GPL-2.0-or-later
// retrace.js: the retrace player on a web page, as the custom element <retrace-player> and a
// small API. The player itself is retrace.wasm (the emulated PC and the intro player, compiled
// from the same C++ as the retrace command); this module only paces it, shows its frames and
// passes keys to it. The page's clock decides which frame is due: the module asks the PC for
// frames up to that one, and the PC runs on virtual time until it has them and then waits
// (asyncify puts its stack aside), so nothing ever blocks the page.
//
// A page loads this module (a script of type "module") and uses the element with the image's
// URL in its src attribute, as many times as it likes; README "On a web page" shows it. This
// text is also inlined into single-file pages, so it never holds a closing script tag.
//
// Element API: load(urlOrBytes), start(), stop(), key(key), step(frame), setKeys(script), the
// properties frame,
// ended, exitCode, exitText, screenText, and the events "frame" (detail.frame, detail.drawn;
// one for every frame, none skipped) and "end" (detail.exitCode, detail.exitText,
// detail.screenText). Errors: the event "error" (detail.message). Attributes: src (the image's
// URL), keys (a key script in the --keys notation, "esc@300,space@20": each key right after its
// frame, exactly as `retrace record --keys` gives it), notice (a line shown over the bottom of
// the picture; retrace web sets it for an image that breaks the player's limits), poster (an
// image shown until the show's frames show something: its first frames are often black),
// autoplay (with a poster, the show waits for a click without it) and pixel-exact (a 16:10 box, 640x400 pixels to the picture,
// where the usual box is 4:3 as the VGA's monitor showed it). A player waiting to start (a poster
// without autoplay, or any player for a viewer who asks for reduced motion: the property
// autoplays) starts with a click, Enter or Space; F2 pauses and goes on; a player nobody can see
// pauses by itself. Assistive technology knows it as "intro, Esc to end" and hears its end.

export const kImageSize = 159097;  // bytes of a content image
export const kRetraceHz = 70.086;  // the VGA's 400-line display: retraces a second
const kWidth = 640;                // scan-out pixels, as `retrace shot --size exact`
const kHeight = 400;
const kAsyncifyBytes = 16384;      // room for the program's stack while it waits
const kBlinkFrames = 16;           // the text mode's blink phase, in frames
const kCatchUpGapMs = 250;         // a longer pause (hidden tab, stall) restarts the clock
const kClickDelayMs = 300;         // a second click within this is a double-click

// A key event's code (KeyboardEvent.code) as the --keys notation names the key; the names'
// scan codes come from the module, which shares the table with the retrace command.
const kDomKeys = {
  Escape: 'esc', Minus: 'minus', Equal: 'equals', Backspace: 'backspace', Enter: 'enter', Space: 'space',
  ControlLeft: 'lctrl', ControlRight: 'rctrl', ShiftLeft: 'lshift', ShiftRight: 'rshift', AltLeft: 'lalt',
  AltRight: 'ralt', CapsLock: 'capslock', NumLock: 'numlock', ScrollLock: 'scrolllock', BracketLeft: 'lbracket',
  BracketRight: 'rbracket', Semicolon: 'semicolon', Quote: 'quote', Backquote: 'backquote', Backslash: 'backslash',
  Comma: 'comma', Period: 'period', Slash: 'slash', NumpadMultiply: 'kpstar', NumpadSubtract: 'kpminus',
  NumpadAdd: 'kpplus', NumpadDecimal: 'kpdot', NumpadEnter: 'kpenter', NumpadDivide: 'kpslash', Home: 'home',
  End: 'end', PageUp: 'pageup', PageDown: 'pagedown', Insert: 'insert', Delete: 'delete', ArrowUp: 'up',
  ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
  // The names key() took before it took every key.
  KeypadMinus: 'kpminus', KeypadPlus: 'kpplus',
};
for (let i = 0; i < 26; ++i) kDomKeys[`Key${String.fromCharCode(65 + i)}`] = String.fromCharCode(97 + i);
for (let i = 0; i < 10; ++i) kDomKeys[`Digit${i}`] = `${i}`, kDomKeys[`Numpad${i}`] = `kp${i}`;
for (let i = 1; i <= 12; ++i) kDomKeys[`F${i}`] = `f${i}`;
// Keys the page keeps: F11 is fullscreen; Tab moves the focus; F5 and F12 are the browser's.
const kPageKeys = new Set(['F11', 'Tab', 'F5', 'F12']);

// The 16 text-mode colours of the VGA's default text palette.
const kTextColours = [
  '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
  '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
];

// Code page 437 as the VGA shows it: 00h and FFh blank.
const kCp437 = Array.from(
  ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !"#$%&\'()*+,-./0123456789:;<=>?' +
  '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ');

let wasmSource = null;
let wasmModule = null;

// Where retrace.wasm comes from: its bytes (a page with everything inlined) or a URL. By
// default, retrace.wasm beside this module.
export function setWasmSource(source) {
  wasmSource = source;
  wasmModule = null;
  // Bytes at hand: compile now, while the page goes on decoding the image.
  if (source instanceof Uint8Array || source instanceof ArrayBuffer) compileWasm().catch(() => {});
}

function compileWasm() {
  if (wasmModule === null) {
    wasmModule = (async () => {
      let source = wasmSource ?? new URL('retrace.wasm', import.meta.url);
      if (typeof source === 'string' || source instanceof URL) {
        const response = await fetch(source);
        if (!response.ok) throw new Error(`retrace.wasm: ${response.status} ${response.statusText}`);
        source = await response.arrayBuffer();
      }
      return WebAssembly.compile(source);
    })();
  }
  return wasmModule;
}

// Bytes from base64 text (how a single-file page carries the wasm and the image).
export function base64Bytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Text the program printed through DOS: line breaks, backspace and bell stay the controls
// they are there; every other byte is its code page 437 glyph.
export function dosText(bytes) {
  let s = '';
  for (const b of bytes) s += b === 0x07 || b === 0x08 || b === 0x0a || b === 0x0d ? String.fromCharCode(b) : kCp437[b];
  return s;
}

// One run of an intro: a fresh instance of the module, so every run starts from a clean PC.
export class Run {
  // keys: a key script in the --keys notation, or nothing; a wrong one throws its message.
  static async create(image, keys = '') {
    const module = await compileWasm();
    const run = new Run();
    const instance = await WebAssembly.instantiate(module, {
      retrace: {pause: () => run.#pause(), leave: () => run.#leave()},
    });
    run.#x = instance.exports;
    run.#x._initialize();
    run.#bytes(run.#x.retrace_image(), kImageSize).set(image);
    run.#data = run.#x.malloc(kAsyncifyBytes);
    if (keys) run.#setKeys(keys);
    return run;
  }

  #x = null;
  #data = 0;
  #started = false;
  #rewinding = false;
  #left = false;

  // Frames the PC has completed; the last of them is the one scanned out.
  get frames() { return this.#x.retrace_frames(); }
  get ended() { return this.#left; }
  get exitCode() { return this.#x.retrace_exit_code(); }

  // Runs the PC until it has completed `frames` frames (or the program ended).
  runTo(frames) {
    if (this.#left) return;
    this.#x.retrace_set_target(frames);
    if (this.#started) {
      this.#rewinding = true;
      this.#x.asyncify_start_rewind(this.#data);
    }
    this.#started = true;
    this.#x.retrace_run();
    if (this.#x.asyncify_get_state() === 1) this.#x.asyncify_stop_unwind();
  }

  // Scan codes for the PC right after the frame it stands at (the last completed).
  key(scanCode) { this.#x.retrace_key(scanCode); }
  // A key's make code by its --keys name, plus 100h for an E0h key; -1 for none.
  keyCode(name) {
    const bytes = new TextEncoder().encode(name);
    if (bytes.length > 32) return -1;
    this.#bytes(this.#x.retrace_key_name(), bytes.length).set(bytes);
    return this.#x.retrace_key_code(bytes.length);
  }
  scanEveryFrame(on) { this.#x.retrace_scan_every_frame(on ? 1 : 0); }

  // The frame last scanned out, 640x400 RGBA (a view into the module's memory).
  rgba() { return new Uint8ClampedArray(this.#x.memory.buffer, this.#x.retrace_rgba(), kWidth * kHeight * 4); }
  // After the end: scans out the end screen as frame `number` would show it.
  scanEndScreen(number) { this.#x.retrace_scan(number); }
  text() { return this.#bytes(this.#x.retrace_text(), 4000).slice(); }
  output() { return this.#bytes(this.#x.retrace_output(), this.#x.retrace_output_size()).slice(); }

  #bytes(ptr, n) { return new Uint8Array(this.#x.memory.buffer, ptr, n); }

  #setKeys(text) {
    const bytes = new TextEncoder().encode(text);
    const at = this.#x.malloc(Math.max(1, bytes.length));
    this.#bytes(at, bytes.length).set(bytes);
    const error = this.#x.retrace_keys(at, bytes.length);
    if (error !== 0) throw new Error(new TextDecoder().decode(this.#bytes(this.#x.retrace_keys_error(), Math.max(0, error))));
  }

  #unwind() {
    const header = new Int32Array(this.#x.memory.buffer, this.#data, 2);
    header[0] = this.#data + 8;
    header[1] = this.#data + kAsyncifyBytes;
    this.#x.asyncify_start_unwind(this.#data);
  }

  // The PC waits for the page: put its stack aside, or take it back up on the next runTo.
  #pause() {
    if (this.#rewinding) {
      this.#rewinding = false;
      this.#x.asyncify_stop_rewind();
      return;
    }
    this.#unwind();
  }

  // The program ended: its stack is put aside for good.
  #leave() {
    this.#left = true;
    this.#unwind();
  }
}

// Whether an RGBA frame is black throughout.
function black(rgba) {
  for (let i = 0; i < rgba.length; i += 4) if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return false;
  return true;
}

// The images fetched so far, by URL: many players of one image on a page fetch it once.
const imageFetches = new Map();

async function fetchImage(url, name) {
  let response;
  try {
    response = await fetch(url);
  } catch (e) {
    throw new Error(`${name}: cannot be read (${e.message})`);
  }
  if (!response.ok) throw new Error(`${name}: cannot be read (${response.status} ${response.statusText})`);
  return response.arrayBuffer();
}

// Reads a content image: the bytes themselves or a URL to fetch. Throws an Error whose message
// is the one line to show.
async function readImage(source, name) {
  let bytes = source;
  if (typeof source === 'string' || source instanceof URL) {
    const url = new URL(source, document.baseURI).href;
    if (!imageFetches.has(url)) {
      const fetching = fetchImage(url, name);
      imageFetches.set(url, fetching);
      fetching.catch(() => imageFetches.delete(url));  // a failed fetch is tried again next time
    }
    bytes = await imageFetches.get(url);
  }
  if (bytes instanceof ArrayBuffer) bytes = new Uint8Array(bytes);
  if (!(bytes instanceof Uint8Array)) throw new Error(`${name}: not a content image (give a URL or bytes)`);
  if (bytes.length !== kImageSize) {
    throw new Error(`${name}: not a content image: ${bytes.length} bytes, where an image has ${kImageSize}`);
  }
  return bytes;
}

const kStyle = `
:host { display: block; position: relative; background: #000; aspect-ratio: 4 / 3; outline: none;
        overflow: hidden; user-select: none; }
.ring { position: absolute; inset: 0; display: none; pointer-events: none; box-shadow: inset 0 0 0 3px #58f; }
:host(:focus-visible) .ring { display: block; }
canvas, .poster { position: absolute; inset: 0; width: 100%; height: 100%; object-fit: fill;
                 image-rendering: pixelated; image-rendering: crisp-edges; }
.poster { display: none; }
:host([data-poster]) .poster { display: block; }
:host([pixel-exact]) { aspect-ratio: 16 / 10; }
.screen { position: absolute; left: 0; top: 0; width: max-content; margin: 0; display: none;
          background: #000; color: #aaa; transform-origin: 0 0; white-space: pre; user-select: text;
          cursor: text; font-family: "DejaVu Sans Mono", "Cascadia Mono", Consolas, monospace; }
.screen span.b { animation: retrace-blink ${2 * kBlinkFrames / kRetraceHz}s step-end infinite; }
@keyframes retrace-blink { 50% { color: transparent; } }
@media (prefers-reduced-motion: reduce) { .screen span.b { animation: none; } }
.notice { position: absolute; left: 0; right: 0; bottom: 0; display: none; padding: .3em .6em; background: #000c;
          color: #fd5; font: 12px/1.4 monospace; }
:host([notice]:not([data-state=error])) .notice, .notice.shown { display: block; }
.said { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); white-space: nowrap; }
.error { position: absolute; inset: 0; display: none; align-items: center; justify-content: center;
         padding: 1em; color: #f55; font: 14px/1.4 monospace; text-align: center; }
button { position: absolute; right: 6px; bottom: 6px; width: 30px; height: 30px; padding: 5px; opacity: 0;
         transition: opacity .2s; background: #0008; color: #fff; border: 1px solid #fff8; border-radius: 3px;
         cursor: pointer; }
button svg { display: block; width: 100%; height: 100%; }
:host(:hover) button, button:focus-visible { opacity: 1; }
@media (hover: none) { button { opacity: .8; } }
:host([data-state=ended]) canvas { display: none; }
:host([data-state=ended]) .screen { display: block; }
:host([data-state=error]) .error { display: flex; }
:host([data-state=error]) canvas, :host([data-state=error]) button { display: none; }
`;

// The player's style, shared by every player: adopted, so that a page's Content-Security-Policy
// on styles does not block it as it would a <style> element.
let styleSheet = null;
function playerStyle() {
  if (styleSheet === null) {
    styleSheet = new CSSStyleSheet();
    styleSheet.replaceSync(kStyle);
  }
  return styleSheet;
}

const kFullscreenIcon = '<svg viewBox="0 0 20 20" aria-hidden="true" fill="none" stroke="currentColor" ' +
    'stroke-width="2"><path d="M2 7V2h5M13 2h5v5M18 13v5h-5M7 18H2v-5"/></svg>';
const kReducedMotion = '(prefers-reduced-motion: reduce)';

export class RetracePlayerElement extends HTMLElement {
  static observedAttributes = ['src', 'notice', 'keys', 'poster'];

  #canvas;
  #context;
  #screen;
  #error;
  #run = null;
  #image = null;
  #shown = -1;       // the frame on show
  #playing = false;
  #raf = 0;
  #origin = null;    // the page time of frame 0 on the current pacing
  #lastTick = 0;
  #clickTimer = 0;
  #loading = null;
  #generation = 0;
  #keys = '';        // the key script every run takes
  #poster;           // the poster's image, over the canvas while data-poster is set
  #internals;
  #said;             // a live region: what assistive technology announces
  #inView = true;    // any of it on screen
  #waiting = false;  // loaded, and waiting to be started (a click, Enter or Space starts it)
  #flashTimer = 0;

  constructor() {
    super();
    const root = this.attachShadow({mode: 'open'});
    root.adoptedStyleSheets = [playerStyle()];
    root.innerHTML = `<canvas width="${kWidth}" height="${kHeight}" aria-hidden="true"></canvas>` +
        `<img class="poster" alt=""><pre class="screen"></pre><div class="notice" role="status"></div>` +
        `<div class="said" role="status" aria-live="polite"></div><div class="error" role="alert"></div>` +
        `<button type="button" title="Fullscreen (double-click, F11)" aria-label="Fullscreen">${kFullscreenIcon}</button>` +
        `<div class="ring"></div>`;
    // What assistive technology calls the player, unless the page names it otherwise.
    this.#internals = this.attachInternals();
    this.#internals.role = 'application';
    this.#internals.ariaLabel = 'intro, Esc to end';
    this.#said = root.querySelector('.said');
    this.#canvas = root.querySelector('canvas');
    this.#context = this.#canvas.getContext('2d', {alpha: false});  // opaque: no blending when composited
    this.#screen = root.querySelector('.screen');
    this.#poster = root.querySelector('.poster');
    this.#error = root.querySelector('.error');
    root.querySelector('button').addEventListener('click', (e) => {
      e.stopPropagation();
      this.toggleFullscreen();
    });
    this.addEventListener('keydown', (e) => this.#onKey(e, true));
    this.addEventListener('keyup', (e) => this.#onKey(e, false));
    this.addEventListener('click', (e) => this.#onClick(e));
    this.addEventListener('dblclick', () => {
      clearTimeout(this.#clickTimer);
      if (!this.ended) this.toggleFullscreen();  // on the end screen it selects a word
    });
    document.addEventListener('visibilitychange', () => {
      this.#origin = null;  // back from a hidden tab: go on from the frame on show, no burst
    });
    new ResizeObserver(() => this.#fitScreen()).observe(this);
    // A player nobody can see (scrolled away, display: none) pauses, and goes on from the frame
    // on show when it comes back.
    new IntersectionObserver((seen) => {
      const inView = seen.at(-1).isIntersecting;
      if (inView === this.#inView) return;
      this.#inView = inView;
      this.#origin = null;
      if (inView && this.#playing) this.#schedule();
    }).observe(this);
  }

  connectedCallback() {
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    if (this.#playing) this.#schedule();
  }

  disconnectedCallback() {
    cancelAnimationFrame(this.#raf);
    this.#raf = 0;
  }

  attributeChangedCallback(name, old, value) {
    // notice: a line shown over the bottom of the picture, such as why it may not show as meant.
    if (name === 'notice') this.shadowRoot.querySelector('.notice').textContent = value ?? '';
    if (name === 'poster') {
      if (value === null) this.#posterUp(false);
      else this.#poster.src = value;
    }
    if (name === 'keys' && (value ?? '') !== this.#keys) {
      if (this.#image === null) this.#keys = value ?? '';  // the load to come takes them
      else this.setKeys(value ?? '').catch(() => {});
    }
    if (name === 'src' && value !== null && value !== old) {
      this.load(value).then(() => {
        if (this.autoplays) this.start();
        if (this.hasAttribute('autofocus')) this.focus();  // keys reach a player with focus only
      }, () => {});
    }
  }

  // Loads an intro from a URL or its bytes and shows its first frame. Rejects with the same
  // one-line message that the box shows.
  load(source) {
    const generation = ++this.#generation;
    this.stop();
    const name = typeof source === 'string' ? source : source instanceof URL ? source.href : 'content image';
    this.#loading = (async () => {
      try {
        const image = await readImage(source, name);
        const run = await Run.create(image, this.#keys);
        if (generation !== this.#generation) return;
        this.#image = image;
        this.#begin(run);
        this.#waiting = true;  // until started: a click, Enter or Space starts it
      } catch (e) {
        if (generation === this.#generation) this.#fail(e.message);
        throw e;
      }
    })();
    return this.#loading;
  }

  // Whether the show starts by itself once loaded: a poster without autoplay waits for a
  // click, as a video does, and so does every player for a viewer who asks for reduced motion.
  get autoplays() {
    if (matchMedia(kReducedMotion).matches) return false;
    return !this.hasAttribute('poster') || this.hasAttribute('autoplay');
  }

  // Plays from the frame on show, paced by the page's clock.
  start() {
    if (this.#run === null || this.#run.ended) return;
    this.#waiting = false;
    this.#playing = true;
    this.#origin = null;
    this.#schedule();
  }

  // Takes a key script in the --keys notation ("esc@300,space@20,+lshift@40,raw:E0@50") and
  // starts the intro again from frame 0 with it: each key comes right after its frame, so every
  // frame, played or stepped to, is the one `retrace record --keys` gives. Rejects with the
  // script's error, and keeps the keys it had.
  async setKeys(text) {
    await this.ready;
    const playing = this.#playing;
    const generation = ++this.#generation;
    const run = await Run.create(this.#image, text ?? '');
    if (generation !== this.#generation) return;
    this.#keys = text ?? '';
    this.stop();
    this.#begin(run);
    if (playing) this.start();
  }

  // Pauses: the frame on show stays.
  stop() {
    this.#playing = false;
    cancelAnimationFrame(this.#raf);
    this.#raf = 0;
  }

  // Presses and releases a key on the PC: any key by its --keys name ("esc", "space", "a",
  // "f1", "up", "sc:E048"...) or its KeyboardEvent.code ("Escape", "Space", "KeyA", "ArrowUp"),
  // a make code (0x39), or {make: [bytes], break: [bytes]} for any scan codes. It reaches the
  // PC right after the frame on show: after step(k), right after frame k, as KEY@k in --keys.
  key(key) {
    const codes = this.#scanCodes(key);
    for (const b of codes.make) this.#send(b);
    for (const b of codes.break) this.#send(b);
  }

  // Shows frame n (counted from 0, as `retrace shot --frame`) and pauses there, in any order
  // of calls: a frame before the one on show is reached by running the intro again from its
  // start, and the frame on show stays as it is. After the program's end, frames are the end
  // screen as `retrace shot` shows it.
  async step(n) {
    if (!Number.isSafeInteger(n) || n < 0) throw new Error(`retrace-player: no frame ${n}`);
    await this.ready;
    this.stop();
    this.#waiting = false;  // the page drives it
    this.#posterUp(false);  // a frame asked for is shown, black or not
    if (n < this.#shown) {
      const generation = this.#generation;
      const run = await Run.create(this.#image, this.#keys);
      if (generation !== this.#generation) return;
      this.#begin(run);
    }
    this.#show(n);
  }

  get frame() { return this.#shown; }
  get ended() { return this.#run !== null && this.#run.ended; }
  get exitCode() { return this.ended ? this.#run.exitCode : null; }
  get exitText() { return this.ended ? dosText(this.#run.output()) : null; }
  get screenText() { return this.ended ? this.#screen.textContent : null; }
  get ready() { return this.#loading ?? Promise.reject(new Error('retrace-player: nothing loaded')); }

  toggleFullscreen() {
    if (document.fullscreenElement === this) {
      document.exitFullscreen();
    } else if (!this.requestFullscreen) {
      this.#flash('fullscreen: this browser has none for this page');
    } else {
      this.requestFullscreen().catch((e) => this.#flash(`fullscreen refused: ${e.message}`));
    }
  }

  // A line over the bottom of the picture for a few seconds, and said by assistive technology.
  #flash(text) {
    const notice = this.shadowRoot.querySelector('.notice');
    const before = this.getAttribute('notice') ?? '';
    notice.textContent = text;
    notice.classList.add('shown');
    clearTimeout(this.#flashTimer);
    this.#flashTimer = setTimeout(() => {
      notice.classList.remove('shown');
      notice.textContent = this.getAttribute('notice') ?? before;
    }, 4000);
  }

  #say(text) {
    this.#said.textContent = text;
  }

  #begin(run) {
    this.#run = run;
    this.#shown = -1;
    this.dataset.state = 'playing';
    this.#posterUp(this.hasAttribute('poster'));
    this.#show(0);
  }

  #posterUp(on) {
    if (on) this.dataset.poster = '';
    else delete this.dataset.poster;
  }

  #fail(message) {
    this.stop();
    this.#run = null;
    this.dataset.state = 'error';
    this.#error.textContent = `retrace: ${message}`;
    console.error(`retrace: ${message}`);
    this.dispatchEvent(new CustomEvent('error', {detail: {message}}));
  }

  // Brings frame n on show: never one before the frame the PC stands at (step runs the intro
  // again for that), and the PC is asked only for frames it has not completed, since the last
  // completed one is the one scanned out. A "frame" event goes out for every frame passed.
  #show(n) {
    const run = this.#run;
    if (!run.ended) {
      const from = this.#shown;
      if (n + 1 > run.frames) run.runTo(n + 1);
      if (!run.ended) {
        this.#shown = n;
        this.#context.putImageData(new ImageData(run.rgba(), kWidth, kHeight), 0, 0);
        if ('poster' in this.dataset && !black(run.rgba())) this.#posterUp(false);
        for (let k = from + 1; k <= n; ++k) this.dispatchEvent(new CustomEvent('frame', {detail: {frame: k, drawn: k === n}}));
        return;
      }
      this.#ended();
    }
    // After the end: the end screen, blinking with the frame number.
    this.#shown = Math.max(n, run.frames);
    run.scanEndScreen(this.#shown);
    this.#context.putImageData(new ImageData(run.rgba(), kWidth, kHeight), 0, 0);
  }

  #ended() {
    this.stop();
    this.#posterUp(false);
    this.dataset.state = 'ended';
    this.#renderScreen(this.#run.text());  // shown first, so that it can be measured
    this.#say('The intro has ended; its end screen follows as text.');
    const detail = {exitCode: this.exitCode, exitText: this.exitText, screenText: this.screenText};
    this.dispatchEvent(new CustomEvent('end', {detail}));
  }

  // The end screen as text: one span per run of cells with the same attribute.
  #renderScreen(text) {
    const screen = this.#screen;
    screen.replaceChildren();
    for (let row = 0; row < 25; ++row) {
      let attr = -1;
      let span = null;
      for (let col = 0; col < 80; ++col) {
        const cell = (row * 80 + col) * 2;
        if (text[cell + 1] !== attr) {
          attr = text[cell + 1];
          span = document.createElement('span');
          span.style.color = kTextColours[attr & 15];
          span.style.background = kTextColours[(attr >> 4) & 7];
          if (attr & 0x80) span.className = 'b';
          screen.append(span);
        }
        span.textContent += kCp437[text[cell]];
      }
      if (row < 24) screen.append('\n');
    }
    this.#fitScreen();
  }

  #fitScreen() {
    // 25 rows down the box, the font as large as a row holds (box-drawing characters span a
    // monospace font's ascent and descent, about 1.16 em, so that they meet), and the 80
    // columns stretched across the box, as the text mode's 8x16 cells are.
    const box = this.getBoundingClientRect();
    const screen = this.#screen;
    const row = Math.max(1, box.height / 25);
    screen.style.lineHeight = `${row}px`;
    screen.style.fontSize = `${row / 1.16}px`;
    screen.style.transform = 'none';
    const natural = screen.offsetWidth;
    if (natural > 0) screen.style.transform = `scaleX(${box.width / natural})`;
  }

  #schedule() {
    if (this.#raf === 0 && this.isConnected && this.#inView) this.#raf = requestAnimationFrame((t) => this.#tick(t));
  }

  #tick(now) {
    this.#raf = 0;
    if (!this.#playing || !this.#inView) return;
    // The frame due is counted from a fixed origin, so there is no drift; after a long gap the
    // origin moves so that the show goes on from the frame on show.
    if (this.#origin === null || now - this.#lastTick > kCatchUpGapMs) {
      this.#origin = now - (this.#shown + 1) * 1000 / kRetraceHz;
    }
    this.#lastTick = now;
    const due = Math.floor((now - this.#origin) * kRetraceHz / 1000);
    if (due > this.#shown) this.#show(due);
    if (this.#playing) this.#schedule();
  }

  // A key as scan codes: {make, break}, each a list of bytes.
  #scanCodes(key) {
    const byte = (b) => Number.isInteger(b) && b >= 0 && b <= 0xff;
    if (typeof key === 'number') {
      if (!Number.isInteger(key) || key < 1 || key > 0x7f) throw new Error(`retrace-player: no make code ${key} (1..127)`);
      return {make: [key], break: [key | 0x80]};
    }
    if (key !== null && typeof key === 'object') {
      const make = Array.from(key.make ?? []);
      const release = Array.from(key.break ?? []);
      if (!make.every(byte) || !release.every(byte)) throw new Error('retrace-player: scan codes are bytes 0..255');
      return {make, break: release};
    }
    const name = kDomKeys[key] ?? String(key);
    const code = this.#run === null ? -1 : this.#run.keyCode(name);
    if (code < 0) throw new Error(`retrace-player: no key ${key} (a --keys name such as esc, space or up, or a KeyboardEvent.code)`);
    const prefix = code > 0xff ? [0xe0] : [];
    return {make: [...prefix, code & 0xff], break: [...prefix, (code & 0xff) | 0x80]};
  }

  #send(b) {
    if (this.#run === null || this.#run.ended) return;
    this.#run.key(b);
  }

  #onKey(event, down) {
    if (event.code === 'F11' && down) {
      event.preventDefault();
      this.toggleFullscreen();
      return;
    }
    // F2 pauses and goes on, as in the window: the show never sees it.
    if (event.code === 'F2') {
      event.preventDefault();
      if (down && !event.repeat && this.#run !== null && !this.#run.ended) this.#togglePause();
      return;
    }
    // A player waiting to start starts with Enter or Space, as a button would.
    if (this.#waiting && (event.code === 'Enter' || event.code === 'Space' || event.code === 'NumpadEnter')) {
      event.preventDefault();
      if (down) this.start();
      return;
    }
    // Browser shortcuts stay the browser's; every other key the PC knows goes to it, as in the
    // window: held, a key repeats its make code.
    if (kPageKeys.has(event.code) || event.ctrlKey && !event.code.startsWith('Control') || event.metaKey) return;
    if (kDomKeys[event.code] === undefined || this.#run === null || this.#run.ended) return;
    event.preventDefault();
    const codes = this.#scanCodes(event.code);
    for (const b of down ? codes.make : codes.break) this.#send(b);
  }

  #togglePause() {
    if (this.#playing) {
      this.stop();
      this.#say('Paused: F2 goes on.');
    } else {
      this.start();
      this.#say('Playing.');
    }
  }

  #onClick(event) {
    // A click or a tap is Esc, unless it turns out to be a double-click (fullscreen); on a
    // player that waits to start, it starts the show.
    if (event.detail > 1) return;
    if (this.#waiting && this.#run !== null && !this.ended) {
      this.start();
      return;
    }
    clearTimeout(this.#clickTimer);
    this.#clickTimer = setTimeout(() => this.key('Escape'), kClickDelayMs);
  }
}

if (!customElements.get('retrace-player')) customElements.define('retrace-player', RetracePlayerElement);
