// The collection's index: a search over every intro's scroll text and end screen (the texts
// come from search.js on the first search), sorting, and moving between cards with the keys.
'use strict';
(() => {
  const list = document.getElementById('cards');
  const cards = [...list.children];
  // The cards in the order sorted, and whether each matches the search. Only matching cards
  // are in the list, a page at a time as it scrolls into view: the browser lays out tens of
  // cards, not thousands, on each key press.
  const kPage = 24;
  let ordered = cards.map((card, i) => i);
  const matches = cards.map(() => true);
  let shownList = ordered;
  let rendered = cards.length;
  let query = [];
  const search = document.getElementById('search');
  const sort = document.getElementById('sort');
  const count = document.getElementById('count');
  const total = cards.length;
  // Each card's slug (from its link, intro/SLUG/), its own text, and the word its hit line shows.
  const slugs = cards.map((card) => card.firstElementChild.getAttribute('href').slice(6, -1));
  const ownTexts = cards.map((card) => card.textContent.toLowerCase());
  const hits = cards.map(() => '');

  // slug -> text in lower case; the whole of it comes at once from search.js.
  let texts = null;
  let loading = null;
  function loadTexts() {
    loading ??= new Promise((resolve) => {
      window.retraceSearch = (rows) => {
        texts = new Map(rows.map(([slug, text]) => [slug, {text, lower: text.toLowerCase()}]));
        resolve();
      };
      const script = document.createElement('script');
      script.src = 'search.js';
      script.onerror = () => resolve();
      document.head.append(script);
    });
    return loading;
  }

  const words = (query) => query.toLowerCase().split(/\s+/).filter((w) => w !== '');

  // A line of context around the first word where the card itself does not show it.
  function hitLine(i, entry, first) {
    const word = entry && first && !ownTexts[i].includes(first) && entry.lower.includes(first) ? first : '';
    if (word === hits[i]) return;
    hits[i] = word;
    const card = cards[i];
    card.querySelector('.hit')?.remove();
    if (word === '') return;
    const at = entry.lower.indexOf(word);
    const from = Math.max(0, at - 30);
    const to = Math.min(entry.text.length, at + word.length + 30);
    const line = document.createElement('span');
    line.className = 'hit';
    const mark = document.createElement('mark');
    mark.textContent = entry.text.slice(at, at + word.length);
    line.append((from > 0 ? '…' : '') + entry.text.slice(from, at).replace(/\s+/g, ' '), mark,
                entry.text.slice(at + word.length, to).replace(/\s+/g, ' ') + (to < entry.text.length ? '…' : ''));
    card.firstElementChild.append(line);
  }

  function filter() {
    query = words(search.value);
    let shown = 0;
    cards.forEach((card, i) => {
      const entry = texts?.get(slugs[i]);
      matches[i] = query.every((w) => (entry ? entry.lower : ownTexts[i]).includes(w));
      if (matches[i]) ++shown;
    });
    show();
    count.textContent = query.length === 0 ? `${total} intro${total === 1 ? '' : 's'}`
      : `${shown} of ${total} intro${total === 1 ? '' : 's'} match`;
  }

  search.addEventListener('input', () => {
    filter();
    if (texts === null) loadTexts().then(filter);
  });
  search.addEventListener('focus', () => { loadTexts(); });
  search.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && search.value !== '') {
      search.value = '';
      filter();
    } else if (event.key === 'ArrowDown') {
      const first = visible()[0];
      if (first) { event.preventDefault(); first.firstElementChild.focus(); }
    }
  });

  const keys = {
    name: (card) => card.querySelector('b').textContent.toLowerCase(),
    where: (card) => card.querySelector('i').textContent.toLowerCase(),
    length: (card) => card.dataset.l === '' ? Infinity : Number(card.dataset.l),
  };
  const order = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  sort.addEventListener('change', () => {
    const key = keys[sort.value] ?? keys.name;
    ordered = cards.map((card, i) => ({k: key(card), i})).sort((a, b) => order(a.k, b.k) || a.i - b.i).map((s) => s.i);
    show();
  });

  function show() {
    shownList = ordered.filter((i) => matches[i]);
    rendered = 0;
    list.replaceChildren();
    more(kPage);
  }

  // Up to n more cards at the end of the list.
  function more(n) {
    const next = Math.min(rendered + n, shownList.length);
    const adding = shownList.slice(rendered, next);
    for (const i of adding) hitLine(i, texts?.get(slugs[i]), query[0]);
    list.append(...adding.map((i) => cards[i]));
    rendered = next;
    return adding.length > 0;
  }

  // A mark below the list: while it is near the view, more cards come.
  const end = document.createElement('div');
  list.after(end);
  const watcher = new IntersectionObserver((seen) => {
    if (seen.some((e) => e.isIntersecting) && more(kPage)) {
      watcher.unobserve(end);
      watcher.observe(end);  // called again at once if the mark is still in view
    }
  }, {rootMargin: '1000px'});
  watcher.observe(end);

  const visible = () => [...list.children];

  // The card in the row above or below, nearest in its column.
  function vertical(shownCards, from, down) {
    const box = from.getBoundingClientRect();
    let best = null;
    let bestScore = Infinity;
    for (const card of shownCards) {
      const r = card.getBoundingClientRect();
      const dy = down ? r.top - box.top : box.top - r.top;
      if (dy < box.height / 2) continue;
      const score = dy * 10000 + Math.abs(r.left - box.left);
      if (score < bestScore) { bestScore = score; best = card; }
    }
    return best;
  }

  list.addEventListener('keydown', (event) => {
    const from = event.target.closest('li');
    if (!from || event.altKey || event.ctrlKey || event.metaKey) return;
    const shownCards = visible();
    const at = shownCards.indexOf(from);
    let to = null;
    switch (event.key) {
      case 'ArrowRight': more(1); to = visible()[at + 1]; break;
      case 'ArrowLeft': to = shownCards[at - 1]; break;
      case 'ArrowDown': more(kPage); to = vertical(visible(), from, true); break;
      case 'ArrowUp': to = vertical(shownCards, from, false) ?? (at >= 0 ? search : null); break;
      case 'Home': to = shownCards[0]; break;
      case 'End': more(Infinity); to = visible().at(-1); break;
      default: return;
    }
    if (!to) return;
    event.preventDefault();
    (to === search ? search : to.firstElementChild).focus();
  });

  // "/" anywhere but in a text field goes to the search.
  document.addEventListener('keydown', (event) => {
    if (event.key !== '/' || event.target === search || event.target.matches?.('input, select, textarea')) return;
    event.preventDefault();
    search.focus();
  });

  if (search.value !== '') loadTexts().then(filter);
  else show();
})();
