// What the board shows against what the two peer decoders show.
//
// 1. Normalise: every screen becomes its non-empty rows, top to bottom, each
//    trimmed, in the board's character set (code page 1252 with the music
//    note; a peer's glyph the board has no close match for matches any
//    character).
// 2. Sequence: consecutive equal screens are one; a screen that the next one
//    only grows (text added at the end of rows, rows added) is dropped, so a
//    caption typed or painted character by character counts once, finished;
//    the relay's board erases row by row, and the rows it is erasing are
//    dropped too.
// 3. Consensus: the two peers' sequences are aligned; where they agree the
//    screen is agreed, where they differ either one is accepted, and a
//    screen only one of them shows is optional.
// 4. The relay's sequence is aligned with the consensus, and every
//    difference is named by its class. A difference that holds against both
//    peers is a failure; one that holds against only one of them (the peers
//    disagree) is a note.

// ---------------------------------------------------------------- charset

const CP1252_HIGH = '€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”–—˜™š›œžŸ';
const BOARD = new Set();
for (let c = 0x20; c < 0x7f; c++) BOARD.add(String.fromCharCode(c));
for (let c = 0xa0; c <= 0xff; c++) BOARD.add(String.fromCharCode(c));
for (const c of CP1252_HIGH) BOARD.add(c);
BOARD.add('♪'); // the board's 0x7F
BOARD.delete('\u00a0');
// The board's code 149 is its music note: it has no bullet.
const NEAREST = {
  '\u00a0': ' ', // ffmpeg's transparent space
  '•': '·', // the extended bullet: the board has no bullet
  '━': '—', // cml's em dash (0x12 0x2A)
  '┃': '¦', // cml's 0x13 0x37, the standard's broken bar
};
// Such a glyph becomes a private-use character of its own (the same one on
// every run), which matches anything.
const WILD_BASE = 0xe000;
const wildTable = new Map();
function wildOf(c) {
  const w = String.fromCharCode(WILD_BASE + (c.codePointAt(0) & 0xfff));
  wildTable.set(w, c);
  return w;
}
export const isWild = (c) => c.charCodeAt(0) >= WILD_BASE && c.charCodeAt(0) < WILD_BASE + 0x1000;
export const wildOriginal = (c) => wildTable.get(c) ?? c;
// A text for people: the peers' own glyphs back in place.
export const shown = (t) => [...t].map((c) => (isWild(c) ? wildOriginal(c) : c)).join('');

export function normText(t, { board = false } = {}) {
  let out = '';
  for (const c of t) {
    if (board) out += c;
    else if (NEAREST[c] !== undefined) out += NEAREST[c];
    else if (BOARD.has(c)) out += c;
    else out += wildOf(c);
  }
  return out.trim();
}

// A normalised screen: array of row strings. Its key joins them.
export const key = (rows) => rows.join('\n');
const isBlank = (rows) => rows.length === 0;

function normScreen(s, board) {
  return s.rows.map((r) => normText(r.text, { board })).filter((t) => t);
}

// The board has three rows: of a peer's screen, the bottom three used rows
// are compared (the board shows the top ones of a taller pop-on caption,
// which is accepted too: the full screen is kept beside).
const BOARD_ROWS = 3;

// ---------------------------------------------------------------- sequence

function rowStarts(a, b) {
  // b begins with a (wildcards match anything)
  if (a.length > b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && !isWild(a[i]) && !isWild(b[i])) return false;
  return true;
}

export function grows(a, b) {
  if (a.length === 0 || b.length < a.length) return false;
  if (key(a) === key(b)) return false;
  let j = 0;
  for (const r of a) {
    while (j < b.length && !rowStarts(r, b[j])) j++;
    if (j >= b.length) return false;
    j++;
  }
  return true;
}

// Relay only: the board erases a page row by row (one frame a row); a screen
// whose rows are a part of the previous one's, at the same places, followed
// by one with still fewer, is the erase under way.
function dropErasing(screens) {
  const rowsAt = (s) => s.board.map((t) => t.trim());
  const subset = (a, b) => {
    // a strictly inside b, row by row
    let fewer = false;
    for (let i = 0; i < 3; i++) {
      if (a[i] && a[i] !== b[i]) return false;
      if (!a[i] && b[i]) fewer = true;
    }
    return fewer;
  };
  const out = [];
  for (let i = 0; i < screens.length; i++) {
    const prev = screens[i - 1];
    const next = screens[i + 1];
    if (prev && next && subset(rowsAt(screens[i]), rowsAt(prev)) && subset(rowsAt(next), rowsAt(screens[i]))) continue;
    out.push(screens[i]);
  }
  return out;
}

// Relay only: a line rolls in as two frames, the board moved up a row and
// then the line written at the bottom row in use; the board between the two
// is not a screen of its own.
// (With one line in use the roll of a one-row board and its erase look
// alike: a blank board between two captions is then taken for a roll.)
function dropRolling(screens, lines) {
  const rowsAt = (s) => s.board.map((t) => t.trim());
  const out = [];
  for (let i = 0; i < screens.length; i++) {
    const prev = screens[i - 1];
    const next = screens[i + 1];
    if (prev && next) {
      const a = rowsAt(prev);
      const b = rowsAt(screens[i]);
      const c = rowsAt(next);
      const shifted = b[0] === a[1] && b[1] === a[2] && b[2] === '';
      const changed = [0, 1, 2].filter((k) => b[k] !== c[k]);
      // An empty board in between is an erase as well as a roll: kept,
      // except with one line (where every roll empties the board).
      if (shifted && changed.length === 1 && changed[0] === lines - 1 && b[changed[0]] === '' && a.some((x) => x) && (lines === 1 || b.some((x) => x))) continue;
    }
    out.push(screens[i]);
  }
  return out;
}

export function sequence(screens, { board = false, skipLeading = null, lines = 3 } = {}) {
  let list = board ? dropErasing(dropRolling(screens, lines)) : screens;
  let items = list.map((s) => {
    const full = normScreen(s, board);
    return { rows: full.slice(-BOARD_ROWS), full, src: s };
  });
  const dedupe = (xs) => xs.filter((x, i) => i === 0 || key(x.rows) !== key(xs[i - 1].rows));
  items = dedupe(items);
  items = items.filter((x, i) => !(i + 1 < items.length && grows(x.rows, items[i + 1].rows)));
  items = dedupe(items);
  if (skipLeading) {
    // The startup caption: the board shows it before any caption.
    let i = 0;
    const startup = new Set(skipLeading);
    while (i < items.length && items[i].rows.every((x) => startup.has(x))) i++;
    items = items.slice(i);
  }
  while (items.length && isBlank(items[0].rows)) items.shift();
  while (items.length && isBlank(items[items.length - 1].rows) && false) items.pop();
  return items;
}

// ------------------------------------------------------------- similarity

function lcsLen(a, b) {
  const m = a.length;
  const n = b.length;
  if (!m || !n) return 0;
  let prev = new Array(n + 1).fill(0);
  let cur = new Array(n + 1).fill(0);
  for (let i = 1; i <= m; i++) {
    for (let j = 1; j <= n; j++) {
      cur[j] = charEq(a[i - 1], b[j - 1]) ? prev[j - 1] + 1 : Math.max(prev[j], cur[j - 1]);
    }
    [prev, cur] = [cur, prev];
  }
  return prev[n];
}
const charEq = (x, y) => x === y || isWild(x) || isWild(y);

function sim(a, b) {
  const x = key(a);
  const y = key(b);
  if (!x.length && !y.length) return 1;
  return (2 * lcsLen(x, y)) / (x.length + y.length);
}

function rowsEqual(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (a[i].length !== b[i].length) return false;
    for (let k = 0; k < a[i].length; k++) if (!charEq(a[i][k], b[i][k])) return false;
  }
  return true;
}

const subCost = (a, b) => (rowsEqual(a, b) ? 0 : 2.2 * (1 - sim(a, b)) + 0.2);

// Generic alignment: cost of matching, of leaving x[i] out, of leaving y[j]
// out. Returns the operations in order.
function align(n, m, match, skipX, skipY) {
  const INF = 1e18;
  const D = Array.from({ length: n + 1 }, () => new Float64Array(m + 1).fill(INF));
  const W = Array.from({ length: n + 1 }, () => new Int8Array(m + 1));
  D[0][0] = 0;
  for (let i = 0; i <= n; i++) {
    for (let j = 0; j <= m; j++) {
      const d = D[i][j];
      if (d === INF) continue;
      if (i < n && j < m) {
        const c = d + match(i, j);
        if (c < D[i + 1][j + 1]) {
          D[i + 1][j + 1] = c;
          W[i + 1][j + 1] = 1;
        }
      }
      if (i < n) {
        const c = d + skipX(i, j);
        if (c < D[i + 1][j]) {
          D[i + 1][j] = c;
          W[i + 1][j] = 2;
        }
      }
      if (j < m) {
        const c = d + skipY(j, i);
        if (c < D[i][j + 1]) {
          D[i][j + 1] = c;
          W[i][j + 1] = 3;
        }
      }
    }
  }
  const ops = [];
  let i = n;
  let j = m;
  while (i > 0 || j > 0) {
    const w = W[i][j];
    if (w === 1) {
      ops.push({ op: 'match', i: i - 1, j: j - 1 });
      i--;
      j--;
    } else if (w === 2) {
      ops.push({ op: 'x', i: i - 1, j });
      i--;
    } else {
      ops.push({ op: 'y', j: j - 1, i });
      j--;
    }
  }
  return ops.reverse();
}

// --------------------------------------------------------------- consensus

// Segment of the stream a peer screen belongs to, by the frame of the cml
// sample it came from.
function segmentAt(stream, frame) {
  let best = null;
  stream.segments.forEach((s, idx) => {
    if (frame >= s.firstFrame && frame <= Math.max(s.lastFrame, s.firstFrame)) {
      if (!best || s.firstFrame >= best.seg.firstFrame) best = { seg: s, idx };
    }
  });
  if (best) return best;
  // Between segments: the last one begun.
  stream.segments.forEach((s, idx) => {
    if (s.firstFrame <= frame && (!best || s.firstFrame >= best.seg.firstFrame)) best = { seg: s, idx };
  });
  return best;
}

export function consensus(ff, cml, stream) {
  const ops = align(
    ff.length,
    cml.length,
    (i, j) => subCost(ff[i].rows, cml[j].rows),
    () => 1,
    () => 1,
  );
  const items = [];
  for (const o of ops) {
    if (o.op === 'match') {
      const a = ff[o.i].rows;
      const b = cml[o.j].rows;
      const same = rowsEqual(a, b);
      items.push({ type: same ? 'agree' : 'differ', options: same ? [b] : [a, b], full: same ? [cml[o.j].full] : [ff[o.i].full, cml[o.j].full], who: ['both'], meta: cml[o.j].src });
    } else if (o.op === 'x') {
      items.push({ type: 'opt', options: [ff[o.i].rows], full: [ff[o.i].full], who: ['ffmpeg'], meta: null });
    } else {
      items.push({ type: 'opt', options: [cml[o.j].rows], full: [cml[o.j].full], who: ['cml'], meta: cml[o.j].src });
    }
  }
  // Peer screens only ffmpeg shows take their place from their neighbours.
  let last = null;
  for (const it of items) {
    if (it.meta) last = it.meta;
    else it.meta = last ? { ...last, inherited: true } : null;
  }
  let next = null;
  for (let k = items.length - 1; k >= 0; k--) {
    if (items[k].meta && !items[k].meta.inherited) next = items[k].meta;
    else if (!items[k].meta) items[k].meta = next ? { ...next, inherited: true } : { frame: 0, pair: 0 };
  }
  for (const it of items) {
    const s = segmentAt(stream, it.meta.frame ?? 0);
    it.segment = s ? s.seg : { kind: 'start', features: [] };
    it.segIdx = s ? s.idx : -1;
  }
  return items;
}

// -------------------------------------------------------------- comparison

function modeName(kind) {
  return { popon: 'pop-on', rollup: 'roll-up', painton: 'paint-on', erase: 'erased screen', start: 'before any caption' }[kind] ?? kind;
}

function contains(big, small) {
  for (let k = 0; k + small.length <= big.length; k++) if (rowsEqual(big.slice(k, k + small.length), small)) return true;
  return false;
}

const near = (a, b) => a === b || sim([a], [b]) >= 0.75;
const nearIn = (row, set) => set.has(row) || [...set].some((x) => near(row, x));

// What each consensus screen stands in: its mode for channel 1 (CC2
// traffic leaves channel 1 as it was), the roll-up run it belongs to
// (consecutive roll-up segments), and the rows around it.
function annotate(items) {
  let kind = 'start';
  let run = 0;
  let prevKind = null;
  for (const it of items) {
    if (it.segment.kind !== 'cc2') kind = it.segment.kind;
    it.kind = kind;
    if (kind !== 'rollup' || prevKind !== 'rollup') run++;
    it.run = kind === 'rollup' ? run : -1;
    prevKind = kind;
  }
  const seen = new Set();
  items.forEach((it) => {
    it.earlier = new Set(seen);
    for (const o of it.options) for (const r of o) seen.add(r);
  });
  const runRows = (list) => {
    const s = new Set();
    for (const x of list) for (const o of x.options) for (const r of o) s.add(r);
    return s;
  };
  items.forEach((it, j) => {
    if (it.run < 0) {
      it.before = new Set();
      it.after = new Set();
      return;
    }
    it.before = runRows(items.slice(0, j).filter((x) => x.run === it.run));
    it.after = runRows(items.slice(j + 1).filter((x) => x.run === it.run));
  });
}

// Where the relay's screen r may stand for the peers' screen p without it
// being a difference: the board's own limits.
function withinBoard(r, p, full, ctx) {
  if (rowsEqual(r, p)) return 'same';
  const n = ctx.lines;
  if (p.length > n && rowsEqual(r, p.slice(p.length - n))) return 'taller than the board';
  if (full.length > n && rowsEqual(r, full.slice(0, n))) return 'taller than the board';
  return null;
}

// The relay's screen r against one peer screen p of item it: a cost and
// the differences, each {cls, detail}.
function screenCompare(r, p, full, it, ctx) {
  const limit = withinBoard(r, p, full, ctx);
  if (limit) return { cost: 0, diffs: [], limit };
  // A pop-on caption taller than the board: it shows the top rows.
  if (full.length > ctx.lines && it.kind !== 'rollup') {
    const a = screenRows(r, p, it, ctx);
    const b = screenRows(r, full.slice(0, ctx.lines), it, ctx);
    return b.cost < a.cost ? b : a;
  }
  return screenRows(r, p, it, ctx);
}

function screenRows(r, p, it, ctx) {
  const mode = modeName(it.kind);
  const ops = align(
    r.length,
    p.length,
    (i, j) => (r[i] === p[j] ? 0 : sim([r[i]], [p[j]]) >= 0.4 ? 1.8 * (1 - sim([r[i]], [p[j]])) : 3),
    () => 1,
    () => 1,
  );
  // Roll-up: the board keeps 3 rows of the run (RU2 shows 2), and its
  // screen may already hold the run's next line; rows above or below that
  // are lines of the same run are its depth, not a difference.
  let lo = 0;
  let hi = ops.length;
  if (it.kind === 'rollup') {
    while (lo < hi && ops[lo].op === 'x' && nearIn(r[ops[lo].i], it.before)) lo++;
    while (hi > lo && ops[hi - 1].op === 'x' && nearIn(r[ops[hi - 1].i], it.after)) hi--;
  }
  // Fewer lines than the peers' screen: the board's rows in use.
  let missingFree = Math.max(0, p.length - ctx.lines);
  const diffs = [];
  let cost = 0.02 * (lo + ops.length - hi);
  const squash = (t) => t.replace(/ +/g, ' ');
  const split = (i) =>
    p.some((row) => (i > 0 && near(squash(r[i - 1] + ' ' + r[i]), squash(row))) || (i + 1 < r.length && near(squash(r[i] + ' ' + r[i + 1]), squash(row))) ||
      (i > 0 && near(squash(r[i - 1] + r[i]), squash(row))) || (i + 1 < r.length && near(squash(r[i] + r[i + 1]), squash(row))));
  for (const o of ops.slice(lo, hi)) {
    if (o.op === 'x') {
      const t = r[o.i];
      // A stale row costs less than a wrong one: the rest of the screen is
      // still this caption.
      cost += ctx.startupRows.has(t) || it.earlier.has(t) ? 0.4 : 1;
      if (split(o.i)) diffs.push({ cls: `line split in two (${mode})`, detail: t, key: `|${t}` });
      else if (ctx.startupRows.has(t)) diffs.push({ cls: 'stale row (startup caption)', detail: t });
      else if (it.earlier.has(t)) diffs.push({ cls: `stale row from an earlier caption (${mode})`, detail: t });
      else diffs.push({ cls: `extra row (${mode})`, detail: t });
    } else if (o.op === 'y') {
      if (missingFree > 0) {
        missingFree--;
        cost += 0.02;
        continue;
      }
      cost += 1;
      diffs.push({ cls: `row missing (${mode})`, detail: p[o.j], key: `|${p[o.j]}` });
    } else if (r[o.i] !== p[o.j]) {
      const d = rowDiff(r[o.i], p[o.j], mode);
      if (d.every((x) => x.note)) continue; // glyphs the board lacks
      cost += 1.8 * (1 - sim([r[o.i]], [p[o.j]]));
      // Keyed by the board's row and what differs in it: a difference holds
      // against both peers only where it is the same one.
      diffs.push(...d.map((x) => ({ ...x, key: `r${o.i}${x.key ?? ''}` })));
    }
  }
  return { cost, diffs };
}

function rowDiff(a, b, mode) {
  // a: relay, b: peer. Character alignment.
  const m = a.length;
  const n = b.length;
  const L = Array.from({ length: m + 1 }, () => new Int16Array(n + 1));
  for (let i = m - 1; i >= 0; i--)
    for (let j = n - 1; j >= 0; j--) L[i][j] = charEq(a[i], b[j]) ? L[i + 1][j + 1] + 1 : Math.max(L[i + 1][j], L[i][j + 1]);
  const runs = [];
  let i = 0;
  let j = 0;
  let cur = null;
  const push = (kind, c, pos) => {
    if (!cur || cur.kind !== kind) {
      cur = { kind, text: '', pos };
      runs.push(cur);
    }
    cur.text += c;
  };
  while (i < m || j < n) {
    if (i < m && j < n && charEq(a[i], b[j])) {
      if (isWild(b[j]) && a[i] !== b[j]) runs.push({ kind: 'wild', text: a[i], peer: wildOriginal(b[j]), pos: i });
      cur = null;
      i++;
      j++;
    } else if (i < m && (j >= n || L[i + 1][j] >= L[i][j + 1])) {
      push('extra', a[i], i);
      i++;
    } else {
      push('missing', b[j], j);
      j++;
    }
  }
  const out = [];
  for (const x of runs) if (x.kind === 'wild') out.push({ cls: `peer character the board has no glyph for: ${x.peer} shown as ${x.text}`, detail: b, note: true });
  const real = runs.filter((x) => x.kind !== 'wild');
  if (!real.length) return out;
  if (real.length === 1 && real[0].kind === 'extra' && real[0].pos === n && rowStarts(b, a)) {
    out.push({ cls: `extra characters at the end of the row (${mode})`, detail: `${a} | ${b}`, key: `|${a.slice(n)}` });
    return out;
  }
  if (real.length === 1 && real[0].kind === 'missing' && rowStarts(a, b)) {
    out.push({ cls: `characters missing at the end of the row (${mode})`, detail: `${a} | ${b}`, key: `|${b.slice(m)}` });
    return out;
  }
  if (real.length > 2) {
    // Many changes: named once. The row begins as the peers' and goes on
    // (text that should have been deleted stays), or simply differs.
    out.push({ cls: `text differs (${mode})`, detail: `${a} | ${b}`, key: `|${b}` });
    return out;
  }
  runs.length = 0;
  runs.push(...real);
  for (let k = 0; k < runs.length; k++) {
    const x = runs[k];
    const y = runs[k + 1];
    if (y && ((x.kind === 'extra' && y.kind === 'missing') || (x.kind === 'missing' && y.kind === 'extra'))) {
      const ex = x.kind === 'extra' ? x : y;
      const mi = x.kind === 'missing' ? x : y;
      if ([...ex.text].length === [...mi.text].length && [...ex.text].length <= 2) {
        const ea = [...ex.text];
        const ma = [...mi.text];
        for (let q = 0; q < ea.length; q++) out.push({ cls: `character differs: ${ea[q]} (board) vs ${ma[q]} (peers)`, detail: `${a} | ${b}`, key: `@${ex.pos + q}` });
      } else {
        out.push({ cls: `text differs (${mode})`, detail: `${a} | ${b}`, key: `|${b}` });
      }
      k++;
      continue;
    }
    const atEnd = x.kind === 'extra' ? x.pos + x.text.length >= m : x.pos + x.text.length >= n;
    const many = [...x.text].length > 1;
    if (x.kind === 'extra')
      out.push({ cls: atEnd ? `extra characters at the end of the row (${mode})` : many ? `extra characters (${mode})` : `extra character (${mode})`, detail: `${a} | ${b}`, key: `|${x.pos}:${x.text}` });
    else
      out.push({ cls: atEnd ? `characters missing at the end of the row (${mode})` : many ? `characters missing (${mode})` : `character missing (${mode})`, detail: `${a} | ${b}`, key: `|${x.text}` });
  }
  return out;
}

// The relay's sequence against the consensus: every difference, with
// whether it holds against both peers (fail) or one (note).
export function compareRelay(relay, items, cmlHistory, ctx) {
  annotate(items);
  // Roll-up screens caught at the end of a burst that stops in mid-line.
  const midLine = new Set(ctx.stream.bursts.filter((b) => b.midLine).map((b) => b.frame + b.pairs.length - 1));
  const inProgress = (it) => it.meta && !it.meta.inherited && midLine.has(it.meta.frame);

  // A screen the relay shows between two of the consensus that cml passed
  // through on the way (inside a burst) is not a difference.
  const hist = cmlHistory.map((h) => ({ pair: h.pair, k: key(h.rows.map((x) => normText(x.text)).filter((t) => t).slice(-BOARD_ROWS)) }));
  const transient = (r, j) => {
    const lo = j > 0 ? items[j - 1].meta.pair : 0;
    const hi = j < items.length ? items[j].meta.pair : Infinity;
    const k = key(r);
    return hist.some((h) => h.pair >= lo && h.pair <= hi && h.k === k);
  };
  // A roll-up screen of the peers whose lines the board shows inside the
  // screen before or after it (the board's depth of 3 rows), or one caught
  // with its last line still being typed (the board shows finished lines
  // only) whose finished lines the board shows there.
  const within = (big, small) => contains(big, small) || (small.length && big.length >= small.length && small.every((x) => nearIn(x, new Set(big))));
  const spread = (j, i) => {
    const rows = new Set([relay[i - 2], relay[i - 1], relay[i], relay[i + 1]].filter(Boolean).flatMap((x) => x.rows));
    return items[j].options.some((p) => p.length && p.every((x) => nearIn(x, rows)));
  };
  const skippedWithin = (j, i) =>
    items[j].kind === 'rollup' &&
    (ctx.lines < 3 && spread(j, i)) ||
    items[j].kind === 'rollup' &&
    (inProgress(items[j]) && items[j].options.some((p) => p.length <= 1) ||
    [relay[i - 1], relay[i]].some(
      (x) =>
        x &&
        items[j].options.some((p) => (p.length && within(x.rows, p)) || (inProgress(items[j]) && p.length >= 2 && within(x.rows, p.slice(0, -1)))),
    ));
  // An empty screen of the peers where the board is blank already (or has
  // shown nothing yet).
  const blankAlready = (j, i) => items[j].options.every((p) => isBlank(p)) && (i === 0 || isBlank(relay[i - 1].rows) || ctx.lines === 1);
  // A roll-up screen of the board between two of the peers' whose lines are
  // all lines of the same run: the board's depth and pace, not a difference.
  const inRun = (r, j) =>
    r.length > 0 &&
    [items[j - 1], items[j]].some((it) => it && it.kind === 'rollup' && r.every((x) => nearIn(x, new Set([...it.before, ...it.after, ...it.options.flat()]))));
  const best = (i, j) => {
    const it = items[j];
    return Math.min(...it.options.map((p, k) => screenCompare(relay[i].rows, p, it.full[k], it, ctx).cost));
  };

  const ops = align(
    relay.length,
    items.length,
    (i, j) => Math.min(best(i, j), 2.5),
    (i, j) => (transient(relay[i].rows, j) || inRun(relay[i].rows, j) ? 0.05 : isBlank(relay[i].rows) ? 0.5 : 1),
    (j, i) => (items[j].type === 'opt' ? 0.1 : skippedWithin(j, i) || blankAlready(j, i) ? 0.05 : isBlank(items[j].options[0]) ? 0.5 : 1),
  );

  const diffs = [];
  const notes = [];
  const add = (d, j, againstAll, i) => diffs.push({ ...d, fail: againstAll && !d.note, item: j, relayIndex: i });
  const missingCls = (it, blankBoard) => {
    if (it.options.every((p) => isBlank(p))) return `board not cleared where the peers show an empty screen (${modeName(it.kind)})`;
    const what = { popon: 'pop-on caption missing', rollup: 'roll-up lines missing', painton: 'paint-on caption not shown' }[it.kind] ?? `caption missing (${modeName(it.kind)})`;
    return blankBoard ? `${what}: the board is blank instead` : what;
  };
  const used = new Set();
  ops.forEach((o, n) => {
    if (used.has(n)) return;
    if (o.op === 'match') {
      const r = relay[o.i].rows;
      const it = items[o.j];
      const per = it.options.map((p, k) => screenCompare(r, p, it.full[k], it, ctx));
      const lim = per.find((x) => x.limit && x.limit !== 'same');
      if (per.some((x) => x.limit)) {
        if (lim && per.every((x) => x.limit !== 'same')) notes.push({ cls: `board limit: ${lim.limit}`, item: o.j });
        return;
      }
      // Differences against each peer's screen; those found against all of
      // them are failures.
      const dkey = (d) => `${d.cls}\u0000${d.key ?? d.detail ?? ''}`;
      const keys = per.map((x) => new Set(x.diffs.map(dkey)));
      const all = new Map();
      per.forEach((x) => x.diffs.forEach((d) => all.set(dkey(d), d)));
      const names = it.who[0] === 'both' ? (it.options.length === 2 ? ['ffmpeg', 'cml'] : ['ffmpeg', 'cml']) : it.who;
      for (const [k0, d] of all) {
        // A screen only one peer shows: its differences are notes.
        const against = it.options.length === 2 ? names.filter((_, k) => keys[k].has(k0)) : names;
        const fail = it.type !== 'opt' && keys.every((s) => s.has(k0));
        let named = d.cls;
        if (!fail && !d.note) named = d.cls.includes('(peers)') && against.length === 1 ? d.cls.replace('(peers)', `(${against[0]})`) : `${d.cls} [against ${against.join(' and ')} only]`;
        add({ ...d, cls: named }, o.j, fail, o.i);
      }
    } else if (o.op === 'y') {
      const it = items[o.j];
      if (it.type === 'opt' || skippedWithin(o.j, o.i) || blankAlready(o.j, o.i)) return;
      // A blank board in its place: one difference.
      const nb = [ops[n - 1], ops[n + 1]].find((x) => x && x.op === 'x' && !used.has(ops.indexOf(x)) && isBlank(relay[x.i].rows) && !transient(relay[x.i].rows, x.j));
      if (nb) used.add(ops.indexOf(nb));
      add({ cls: missingCls(it, !!nb), detail: it.options.map(key).join(' / ') }, o.j, true, nb ? nb.i : null);
    } else {
      const r = relay[o.i].rows;
      if (transient(r, o.j) || inRun(r, o.j)) return;
      const k = key(r);
      let cls;
      // Rows of captions before the one on screen (not of the same
      // roll-up run) make it a stale screen.
      const cur = items[Math.min(o.j, items.length - 1)];
      const prev = items[o.j - 1];
      const runRows = new Set([...(cur?.before ?? []), ...(cur?.after ?? []), ...(cur?.options.flat() ?? []), ...(prev?.options.flat() ?? [])]);
      const old = o.j > 0 ? new Set([...items[o.j - 1].earlier]) : new Set();
      const squash = (t) => t.replace(/ +/g, ' ');
      const near2 = [prev, cur].filter(Boolean).flatMap((it) => it.options.flat());
      const split = r.some((x, q) => q + 1 < r.length && near2.some((row) => near(squash(x + ' ' + r[q + 1]), squash(row)) || near(squash(x + r[q + 1]), squash(row))));
      if (isBlank(r)) cls = 'board blank where the peers show a caption';
      else if (split) cls = `line split in two (${modeName(cur?.kind ?? 'start')})`;
      else if (items.slice(0, Math.max(0, o.j - 1)).some((it) => it.options.some((p) => key(p) === k))) cls = 'earlier caption back on the board';
      else if (r.some((x) => ctx.startupRows.has(x))) cls = 'stale rows of the startup caption beside new ones';
      else if (r.some((x) => old.has(x) && !runRows.has(x))) cls = 'stale rows: old rows beside new ones';
      else cls = `screen the peers never show (${modeName(cur?.kind ?? 'start')})`;
      add({ cls, detail: k }, Math.min(o.j, items.length - 1), true, o.i);
    }
  });
  return { diffs, notes, ops };
}

// ------------------------------------------------------ lines (buffer rollup)

// Rows in the order they first come on screen.
export function linesRead(seq) {
  const out = [];
  let prev = new Set();
  for (const s of seq) {
    for (const r of s.rows) if (!prev.has(r)) out.push(r);
    prev = new Set(s.rows);
  }
  return out;
}

function lcsPairs(a, b) {
  const m = a.length;
  const n = b.length;
  const L = Array.from({ length: m + 1 }, () => new Int32Array(n + 1));
  for (let i = m - 1; i >= 0; i--) for (let j = n - 1; j >= 0; j--) L[i][j] = a[i] === b[j] ? L[i + 1][j + 1] + 1 : Math.max(L[i + 1][j], L[i][j + 1]);
  const pairs = [];
  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (a[i] === b[j]) {
      pairs.push([i, j]);
      i++;
      j++;
    } else if (L[i + 1][j] >= L[i][j + 1]) i++;
    else j++;
  }
  return pairs;
}

// With Buffer Rollup the board shows pages, not the peers' screens: only
// the lines are compared. Lines both peers and the board without Buffer
// Rollup show must all come, in order; lines none of them shows are extra.
export function compareLines(variantSeq, mainSeq, ffSeq, cmlSeq) {
  const v = linesRead(variantSeq);
  const main = linesRead(mainSeq);
  const ff = linesRead(ffSeq);
  const cml = linesRead(cmlSeq);
  const peers = lcsPairs(ff, cml).map(([i]) => ff[i]);
  const agreed = lcsPairs(peers, main).map(([i]) => peers[i]);
  const got = new Set(lcsPairs(agreed, v).map(([i]) => i));
  const diffs = [];
  agreed.forEach((l, i) => {
    if (!got.has(i)) diffs.push({ cls: 'line missing', detail: l, fail: true });
  });
  const known = new Set([...main, ...ff, ...cml]);
  for (const l of v) if (!known.has(l)) diffs.push({ cls: 'line the peers never show', detail: l, fail: true });
  return diffs;
}
