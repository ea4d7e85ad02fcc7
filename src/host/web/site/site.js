// The collection's index: a search over every intro's scroll text and end screen (the texts
// come from search.js on the first search), sorting, and moving between cards with the keys.
'use strict';
(() => {
  const list = document.getElementById('cards');
  const cards = [...list.children];
  const search = document.getElementById('search');
  const sort = document.getElementById('sort');
  const count = document.getElementById('count');
  const total = cards.length;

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
  function hitLine(card, entry, first) {
    card.querySelector('.hit')?.remove();
    if (!entry || !first || card.firstElementChild.textContent.toLowerCase().includes(first)) return;
    const at = entry.lower.indexOf(first);
    if (at < 0) return;
    const from = Math.max(0, at - 30);
    const to = Math.min(entry.text.length, at + first.length + 30);
    const line = document.createElement('span');
    line.className = 'hit';
    const mark = document.createElement('mark');
    mark.textContent = entry.text.slice(at, at + first.length);
    line.append((from > 0 ? '…' : '') + entry.text.slice(from, at).replace(/\s+/g, ' '), mark,
                entry.text.slice(at + first.length, to).replace(/\s+/g, ' ') + (to < entry.text.length ? '…' : ''));
    card.firstElementChild.append(line);
  }

  function filter() {
    const query = words(search.value);
    let shown = 0;
    for (const card of cards) {
      const entry = texts?.get(card.dataset.s);
      const haystack = entry ? entry.lower : card.textContent.toLowerCase();
      const match = query.every((w) => haystack.includes(w));
      card.hidden = !match;
      hitLine(card, match ? entry : null, query[0]);
      if (match) ++shown;
    }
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
    const sorted = cards.map((card, i) => ({card, k: key(card), i}))
      .sort((a, b) => order(a.k, b.k) || a.i - b.i);
    list.append(...sorted.map((s) => s.card));
  });

  const visible = () => [...list.children].filter((card) => !card.hidden);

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
      case 'ArrowRight': to = shownCards[at + 1]; break;
      case 'ArrowLeft': to = shownCards[at - 1]; break;
      case 'ArrowDown': to = vertical(shownCards, from, true); break;
      case 'ArrowUp': to = vertical(shownCards, from, false) ?? (at >= 0 ? search : null); break;
      case 'Home': to = shownCards[0]; break;
      case 'End': to = shownCards[shownCards.length - 1]; break;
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
})();
