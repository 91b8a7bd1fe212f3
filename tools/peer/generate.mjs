// Caption streams for the peer comparison: varied channel-1 (CC1) Line-21
// streams made from a seed, written as Scenarist .scc files.
//
// A stream is a list of segments (one pop-on caption, one roll-up run, one
// paint-on caption, a block of CC2 traffic, a pause ...). Each segment is a
// list of bursts; a burst is one .scc line: byte pairs sent in consecutive
// frames (29.97 a second) from the frame its timecode names. Control pairs
// are sent twice, as encoders send them. The same seed and index give the
// same stream, byte for byte.

// ------------------------------------------------------------------ random

export function rng(seed) {
  let a = seed >>> 0;
  const next = () => {
    // mulberry32
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const r = {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    chance: (p) => next() < p,
    pick: (list) => list[Math.floor(next() * list.length)],
  };
  return r;
}

export function streamSeed(seed, index) {
  // A different, reproducible seed for every stream of a run.
  let h = (seed ^ 0x9e3779b9) >>> 0;
  h = Math.imul(h ^ (index + 1), 0x85ebca6b) >>> 0;
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35) >>> 0;
  return (h ^ (h >>> 16)) >>> 0;
}

// ------------------------------------------------------------------- codes

// First bytes of channel 1 and what CC2 uses instead (bit 3 set).
const CC2 = 0x08;
export const MISC = {
  RCL: 0x20, BS: 0x21, AOF: 0x22, AON: 0x23, DER: 0x24, RU2: 0x25, RU3: 0x26, RU4: 0x27,
  FON: 0x28, RDC: 0x29, TR: 0x2a, RTD: 0x2b, EDM: 0x2c, CR: 0x2d, ENM: 0x2e, EOC: 0x2f,
};
const MISC_NAMES = Object.fromEntries(Object.entries(MISC).map(([k, v]) => [v, k]));

// Preamble address codes: first byte and whether the row is in the upper
// (0x60..0x7F) half, for rows 1..15 (channel 1).
const PAC_ROWS = {
  1: [0x11, 0], 2: [0x11, 1], 3: [0x12, 0], 4: [0x12, 1], 5: [0x15, 0], 6: [0x15, 1],
  7: [0x16, 0], 8: [0x16, 1], 9: [0x17, 0], 10: [0x17, 1], 11: [0x10, 0], 12: [0x13, 0],
  13: [0x13, 1], 14: [0x14, 0], 15: [0x14, 1],
};

export function pac(row, { indent = 0, color = null, channel = 1 } = {}) {
  const [f, upper] = PAC_ROWS[row];
  let s;
  if (color !== null) s = 0x40 + color; // 0..15: colours, underline, italics
  else s = 0x50 + (indent / 4) * 2; // indent 0, 4, ... 28
  if (upper) s += 0x20;
  return [channel === 2 ? f | CC2 : f, s];
}

export function misc(name, channel = 1) {
  return [channel === 2 ? 0x1c : 0x14, MISC[name]];
}

// Special characters (0x11 0x30..0x3F), the standard's glyph for each.
export const SPECIAL = ['®', '°', '½', '¿', '™', '¢', '£', '♪', 'à', ' ', 'è', 'â', 'ê', 'î', 'ô', 'û'];
// Extended characters (0x12 and 0x13, 0x20..0x3F) and the plain character an
// encoder sends before each (which the extended one replaces).
export const EXT1 = 'ÁÉÓÚÜü‘¡*’—©℠•“”ÀÂÇÈÊËëÎÏïÔÙùÛ«»';
export const EXT2 = 'ÃãÍÌìÒòÕõ{}\\^_|~ÄäÖöß¥¤¦ÅåØø┌┐└┘';
const EXT1_FALLBACK = 'AEOUUu\'!*\'-cS."\"AACEEEeIIiOUuU""';
const EXT2_FALLBACK = 'AaIIiOoOo()/\'-!-AaOosY*!AaOo++++';

// Text bytes and the character each stands for (the standard's nine
// substitutions); 0x7F is left out.
const TEXT_SUBST = { 0x2a: 'á', 0x5c: 'é', 0x5e: 'í', 0x5f: 'ó', 0x60: 'ú', 0x7b: 'ç', 0x7c: '÷', 0x7d: 'Ñ', 0x7e: 'ñ' };
const TEXT_BYTE = Object.fromEntries(Object.entries(TEXT_SUBST).map(([b, c]) => [c, String.fromCharCode(Number(b))]));
if (EXT1_FALLBACK.length !== 32 || EXT2_FALLBACK.length !== 32 || [...EXT1].length !== 32 || [...EXT2].length !== 32)
  throw new Error('extended tables must have 32 entries');

export function parity(b) {
  let n = 0;
  for (let v = b & 0x7f; v; v >>= 1) n += v & 1;
  return n % 2 === 0 ? (b & 0x7f) | 0x80 : b & 0x7f;
}

export function wordHex(a, b) {
  return (parity(a).toString(16).padStart(2, '0') + parity(b).toString(16).padStart(2, '0'));
}

// Drop-frame timecode (HH:MM:SS;FF) of a frame count at 29.97 frames a second.
export function dropFrameTimecode(frame) {
  const framesPer10Min = 17982;
  const framesPerMin = 1798;
  const d = Math.floor(frame / framesPer10Min);
  let m = frame % framesPer10Min;
  let f = frame + 18 * d;
  if (m > 1) f += 2 * Math.floor((m - 2) / framesPerMin);
  const ff = f % 30;
  const ss = Math.floor(f / 30) % 60;
  const mm = Math.floor(f / 1800) % 60;
  const hh = Math.floor(f / 108000);
  const p = (v) => String(v).padStart(2, '0');
  return `${p(hh)}:${p(mm)}:${p(ss)};${p(ff)}`;
}

export function frameMs(frame) {
  return (frame * 1001) / 30;
}

// ------------------------------------------------------------------ builder

const WORDS = ('THE OF AND TO IN IS YOU THAT IT HE WAS FOR ON ARE AS WITH HIS THEY AT BE THIS HAVE FROM ' +
  'OR ONE HAD BY WORD BUT NOT WHAT ALL WERE WE WHEN YOUR CAN SAID THERE USE EACH WHICH SHE DO HOW ' +
  'THEIR IF WILL UP OTHER ABOUT OUT MANY THEN THEM THESE SO SOME HER WOULD MAKE LIKE HIM INTO TIME ' +
  'Hello there Quiet please Where is Anna The train is late Look out Rain again tonight ' +
  'We were never here Mind the gap Ready 12 34 56 7:30 $5 50% OK? Yes! No, wait. "Run" it\'s ' +
  'señor niño façon café qué así').split(' ');

// A pair: [a, b] with the channel it belongs to and a label for examples.
class Builder {
  constructor(r, opts) {
    this.r = r;
    this.opts = opts;
    this.frame = opts.startFrame ?? 30; // first burst after one second
    this.bursts = []; // {frame, pairs: [{a, b, ch, label}]}
    this.segments = []; // {kind, first, last (burst indices), note}
    this.cur = null;
    this.lastRollupCrFrame = null;
  }

  // --- bursts
  burst() {
    if (this.cur) this.endBurst(0);
    this.cur = { frame: this.frame, pairs: [] };
    this.bursts.push(this.cur);
    return this.cur;
  }
  endBurst(gapFrames) {
    if (!this.cur) return;
    // A roll-up burst that ends in the middle of a line (no CR after its
    // text): what it leaves on screen is a line still being typed.
    const top = this.stack && this.stack[this.stack.length - 1];
    const last = this.cur.pairs[this.cur.pairs.length - 1];
    if (top && top.kind === 'rollup' && last && !(last.a === 0x14 && last.b === MISC.CR)) this.cur.midLine = true;
    this.frame = this.cur.frame + Math.max(1, this.cur.pairs.length);
    if (this.cur.pairs.length === 0) this.bursts.pop();
    this.cur = null;
    this.frame += gapFrames;
  }
  pause(ms) {
    this.endBurst(0);
    this.frame += Math.round(ms / (1001 / 30));
  }
  framesNow() {
    return this.cur ? this.cur.frame + this.cur.pairs.length : this.frame;
  }
  pair(a, b, ch, label) {
    if (!this.cur) this.burst();
    this.cur.pairs.push({ a, b, ch, label });
  }

  // --- codes, doubled as encoders send them (copies: 1, 2 or 3)
  ctrl([a, b], label, copies = 2, ch = 1) {
    for (let i = 0; i < copies; i++) this.pair(a, b, ch, label);
  }
  copies() {
    // Mostly doubled; now and then single or tripled.
    const x = this.r.next();
    return x < 0.9 ? 2 : x < 0.96 ? 1 : 3;
  }
  misc(name, ch = 1, copies = null) {
    this.ctrl(misc(name, ch), name + (ch === 2 ? '(CC2)' : ''), copies ?? this.copies(), ch);
  }
  pac(row, opts = {}, ch = 1) {
    const code = pac(row, { ...opts, channel: ch });
    const what = opts.color != null ? `colour ${opts.color}` : `indent ${opts.indent ?? 0}`;
    this.ctrl(code, `PAC row ${row} ${what}${ch === 2 ? ' (CC2)' : ''}`, this.copies(), ch);
  }
  // Text characters, two to a pair; the standard's substitution characters
  // (é, ñ ...) are sent as the bytes that stand for them.
  text(chars, ch = 1) {
    const bytes = [...chars].map((c) => TEXT_BYTE[c] ?? c).join('');
    for (let i = 0; i < bytes.length; i += 2) {
      const a = bytes.charCodeAt(i);
      const b = i + 1 < bytes.length ? bytes.charCodeAt(i + 1) : 0;
      this.pair(a, b, ch, 'text ' + JSON.stringify(bytes.slice(i, i + 2)));
    }
  }
  special(index, ch = 1, copies = null) {
    this.ctrl([ch === 2 ? 0x19 : 0x11, 0x30 + index], `special ${SPECIAL[index]}`, copies ?? this.copies(), ch);
  }
  extended(set, index, ch = 1) {
    const fallback = (set === 1 ? EXT1_FALLBACK : EXT2_FALLBACK)[index];
    this.text(fallback, ch);
    const f = (set === 1 ? 0x12 : 0x13) | (ch === 2 ? CC2 : 0);
    this.ctrl([f, 0x20 + index], `extended ${(set === 1 ? EXT1 : EXT2)[index]}`, this.copies(), ch);
  }
  midRow(ch = 1) {
    this.ctrl([ch === 2 ? 0x19 : 0x11, 0x20 + this.r.int(0, 15)], 'mid-row code', this.copies(), ch);
  }
  tab(n, ch = 1) {
    this.ctrl([ch === 2 ? 0x1f : 0x17, 0x20 + n], `TO${n}`, this.copies(), ch);
  }

  // --- segments
  // Segments nest (CC2 traffic inside a pop-on caption).
  begin(kind, note = '') {
    if (kind !== 'cc2' && kind !== 'rollup') this.pausedLine = false;
    this.stack = this.stack ?? [];
    this.stack.push({ kind, note, firstFrame: this.framesNow(), features: new Set() });
  }
  feature(f) {
    this.stack[this.stack.length - 1].features.add(f);
  }
  end() {
    const seg = this.stack.pop();
    seg.lastFrame = this.framesNow();
    seg.features = [...seg.features];
    this.segments.push(seg);
    this.segments.sort((x, y) => x.firstFrame - y.firstFrame);
  }
}

// A line of caption text: plain bytes (with the odd substitution character),
// specials, extended characters, mid-row codes, tabs and backspaces woven
// in. Returns nothing; writes into the current burst(s).
function captionText(B, width, { allowBs = true, mode = 'popon', burstChars = 0 } = {}) {
  const r = B.r;
  let used = 0;
  let sinceBurst = 0;
  const room = () => width - used;
  const maybeBreak = () => {
    if (burstChars && sinceBurst >= burstChars) {
      B.endBurst(r.int(2, 12));
      sinceBurst = 0;
    }
  };
  let first = true;
  while (room() > 0) {
    const x = r.next();
    if (!first && room() >= 2 && x < 0.06) {
      // A special character (music notes often come in pairs).
      const idx = r.chance(0.4) ? 7 : r.int(0, 15);
      if (idx === 9) continue; // transparent space: left out (trailing-space noise)
      B.special(idx);
      B.feature('special');
      used += 1;
      if (idx === 7 && r.chance(0.5) && room() >= 1) {
        B.special(7);
        used += 1;
        B.feature('two notes');
      }
    } else if (!first && room() >= 2 && x < 0.12) {
      // Any of the 64, or one of those whose glyph decoders tell apart
      // (bullet, quotes, dash, bars, service mark, corners).
      const [set, idx] = r.chance(0.6) ? [r.chance(0.5) ? 1 : 2, r.int(0, 31)] : r.pick([[1, 0x06], [1, 0x09], [1, 0x0a], [1, 0x0c], [1, 0x0d], [1, 0x0e], [2, 0x0e], [2, 0x17], [2, 0x1c], [2, 0x1f]]);
      B.extended(set, idx);
      B.feature('extended');
      used += 1;
    } else if (!first && room() >= 3 && x < 0.15) {
      B.midRow();
      B.feature('mid-row');
      used += 1;
    } else if (!first && room() >= 5 && x < 0.18) {
      const n = r.int(1, 3);
      B.tab(n);
      B.feature('tab');
      used += n;
    } else if (allowBs && B.opts.backspaces && !first && room() >= 4 && x < 0.21) {
      // A typo corrected with backspace(s): one or two wrong letters, a
      // doubled BS for each.
      const n = r.int(1, 2);
      B.text('XQ'.slice(0, n));
      for (let i = 0; i < n; i++) B.misc('BS');
      B.feature(n === 2 ? 'two backspaces' : 'backspace');
    } else {
      let w = r.pick(WORDS);
      if (r.chance(0.04)) w += r.pick(Object.values(TEXT_SUBST));
      const sep = used === 0 ? '' : ' ';
      if (sep.length + w.length > room()) {
        if (first || room() < 2) break;
        w = w.slice(0, room() - sep.length);
        if (!w) break;
      }
      B.text(sep + w);
      used += sep.length + w.length;
      sinceBurst += sep.length + w.length;
    }
    first = false;
    maybeBreak();
  }
}

// ---------------------------------------------------------------- segments

function popOn(B, { withRcl = true, rows = null, straddle = false, afterRollup = false } = {}) {
  const r = B.r;
  B.begin('popon');
  if (!withRcl) B.feature('pop-on without RCL');
  B.burst();
  if (withRcl) B.misc('RCL');
  // Encoders clear the composing page after roll-up (the standard's page
  // would still hold the roll-up rows, which a board that keeps only the
  // line being built in roll-up does not have).
  if (afterRollup || r.chance(withRcl ? 0.6 : 0.9)) B.misc('ENM');
  const n = rows ?? (r.chance(0.55) ? 2 : r.chance(0.6) ? 1 : 3);
  const start = r.chance(0.7) ? 16 - n - r.int(0, 1) : r.int(1, 16 - n);
  const cc2Between = r.chance(0.12) && n >= 2;
  for (let i = 0; i < n; i++) {
    const row = start + i;
    const indent = r.chance(0.5) ? 0 : 4 * r.int(1, 5);
    if (r.chance(0.2)) B.pac(row, { color: r.int(0, 15) });
    else B.pac(row, { indent });
    if (indent) B.feature('indent');
    captionText(B, Math.min(32 - indent, r.int(8, 32)));
    if (cc2Between && i === 0) {
      // CC2 traffic in the middle of a CC1 caption; CC1 goes on with a
      // preamble address code alone.
      B.endBurst(r.int(1, 6));
      cc2Block(B, { inside: true });
      B.feature('CC2 between rows');
    }
  }
  // The caption goes up a little later, or in the same burst.
  if (r.chance(0.6)) B.endBurst(r.int(5, 40));
  if (straddle) {
    // A doubled control code whose two copies lie either side of a
    // multiple of 5 s after the last finished roll-up line: the
    // description's flush tick falls between them.
    // Times in whole milliseconds, as a decoder box's clock counts them.
    const ms = 5000;
    const R = (x) => Math.round(frameMs(x));
    const from = B.framesNow() + 1;
    const cr = B.lastRollupCrFrame;
    let k = Math.max(1, Math.ceil((R(from) - R(cr)) / ms));
    let f;
    for (;;) {
      const due = R(cr) + k * ms;
      // First copy in the last frame before the tick is due.
      f = Math.floor((due * 30) / 1001);
      while (R(f) >= due) f--;
      while (R(f + 1) < due) f++;
      if (f >= from) break;
      k++;
    }
    B.endBurst(0);
    B.frame = f;
    B.feature('code pair either side of a flush tick');
  }
  B.burst();
  B.misc('EOC', 1, 2);
  B.end();
  B.endBurst(0);
  // On screen for a while; now and then erased.
  B.pause(r.int(800, 3500));
  if (r.chance(0.3)) {
    B.begin('erase');
    B.burst();
    B.misc('EDM');
    B.end();
    B.endBurst(0);
    B.pause(r.int(400, 1500));
  }
}

function rollUp(B, { lines = null } = {}) {
  const r = B.r;
  const depth = r.pick(['RU2', 'RU3', 'RU4']);
  B.begin('rollup', depth);
  B.feature(depth);
  B.burst();
  B.misc(depth);
  // After a line left unfinished, roll-up goes on with a CR (else the next
  // text would overwrite it, which a board that has flushed it cannot do).
  if (B.pausedLine || r.chance(0.5)) {
    // The carriage return many roll-up streams open with.
    B.lastRollupCrFrame = B.framesNow();
    B.misc('CR');
    B.feature('opening CR');
    B.pausedLine = false;
  }
  const base = r.chance(0.8) ? 15 : r.int(depth === 'RU4' ? 4 : 3, 15);
  const n = lines ?? r.int(2, 6);
  for (let i = 0; i < n; i++) {
    if (B.cur === null) B.burst();
    const indent = r.chance(0.8) ? 0 : 4 * r.int(1, 3);
    B.pac(base, { indent });
    const width = Math.min(32 - indent, r.int(10, 32));
    captionText(B, width, { mode: 'rollup', burstChars: r.int(6, 16) });
    if (r.chance(0.12)) {
      // Delete to end of row: the line's tail is taken back and replaced.
      // (From the line's own start: ffmpeg's decoder writes a preamble's
      // indent as spaces from column 1, over what the row holds.)
      B.pac(base, { indent });
      B.misc('DER');
      B.feature('DER');
      captionText(B, Math.min(32 - indent, r.int(3, 12)), { allowBs: false });
    }
    const pausedLine = i === n - 1 && r.chance(0.25);
    if (pausedLine) {
      // The stream pauses in mid-line: the line has no CR for a long time.
      B.feature('paused line');
      B.endBurst(0);
      // Left unfinished on purpose: the flush is to show it.
      B.bursts[B.bursts.length - 1].midLine = false;
      B.pausedLine = true;
      B.pause(r.int(6500, 9000));
      B.end();
      return;
    }
    B.endBurst(r.int(1, 10));
    B.burst();
    B.lastRollupCrFrame = B.framesNow(); // the first copy acts
    B.misc('CR');
    B.endBurst(r.int(10, 50));
    if (r.chance(0.12)) {
      B.feature('long pause');
      B.pause(r.int(5500, 8000));
    }
  }
  B.end();
}

function paintOn(B) {
  const r = B.r;
  B.begin('painton');
  B.burst();
  // Painting starts on an erased screen: over a caption still on show, the
  // peers part from the standard each in its own way (one erases the screen
  // at RDC, the other cuts a row after the last character written).
  B.misc('EDM');
  B.misc('RDC');
  const n = r.chance(0.6) ? 1 : 2;
  const start = r.int(12, 16 - n);
  for (let i = 0; i < n; i++) {
    const indent = r.chance(0.7) ? 0 : 4 * r.int(1, 4);
    B.pac(start + i, { indent });
    captionText(B, Math.min(32 - indent, r.int(8, 30)), { mode: 'painton', burstChars: r.int(6, 20) });
    B.endBurst(r.int(10, 40));
  }
  if (r.chance(0.3)) {
    // The first row is painted over: back to its start, the rest deleted.
    B.burst();
    B.pac(start, { indent: 0 });
    B.misc('DER');
    B.feature('DER');
    captionText(B, r.int(4, 14), { allowBs: false });
    B.endBurst(r.int(10, 40));
  }
  B.end();
  B.pause(r.int(1200, 3000));
  if (r.chance(0.5)) {
    B.begin('erase');
    B.burst();
    B.misc('EDM');
    B.end();
    B.endBurst(0);
    B.pause(r.int(400, 1200));
  }
}

// Traffic of the second caption channel: none of it is CC1's.
function cc2Block(B, { inside = false } = {}) {
  const r = B.r;
  B.begin('cc2');
  B.burst();
  const kind = r.pick(['popon', 'rollup', 'mixed']);
  if (kind === 'rollup') {
    B.misc('RU2', 2);
    B.pac(15, {}, 2);
  } else {
    B.misc('RCL', 2);
  }
  B.pac(r.int(1, 15), { indent: 4 * r.int(0, 3) }, 2);
  B.text(r.pick(WORDS) + ' ' + r.pick(WORDS), 2);
  if (r.chance(0.5)) B.special(r.int(0, 15), 2);
  if (r.chance(0.4)) B.ctrl([0x19, 0x20 + r.int(0, 15)], 'mid-row code (CC2)', 2, 2);
  if (r.chance(0.4)) B.ctrl([0x1f, 0x21 + r.int(0, 2)], 'tab (CC2)', 2, 2);
  if (r.chance(0.3)) B.ctrl([0x1a, 0x20 + r.int(0, 31)], 'extended (CC2)', 2, 2);
  B.text(r.pick(WORDS), 2);
  if (kind === 'rollup') B.misc('CR', 2);
  else if (kind === 'popon') B.misc('EOC', 2);
  else {
    B.misc('BS', 2);
    B.misc('DER', 2);
    B.misc('EOC', 2);
    B.misc('EDM', 2);
  }
  B.end();
  B.endBurst(r.int(3, 20));
  if (!inside) B.pause(r.int(200, 1500));
}

// ------------------------------------------------------------------ stream

export function generateStream(seed, index) {
  const r = rng(streamSeed(seed, index));
  // Backspaces in a quarter of the streams only: ffmpeg's decoder ignores
  // BS, so where they are, only one peer judges the text.
  const B = new Builder(r, { backspaces: r.chance(0.25) });
  const nSeg = r.int(3, 8);
  // Streams that open in roll-up and go on in pop-on are common in shows.
  let prev = r.chance(0.5) ? 'rollup' : r.pick(['popon', 'popon', 'painton']);
  let afterEoc = false;
  let popsSinceRollup = 2;
  for (let i = 0; i < nSeg; i++) {
    const kind = i === 0 ? prev : r.pick(['popon', 'popon', 'popon', 'rollup', 'rollup', 'painton', 'cc2']);
    if (kind === 'popon') {
      const straddle = B.lastRollupCrFrame !== null && r.chance(0.35);
      // The first two pop-on captions after roll-up clear their page: the
      // second is composed in the page that was on show during the roll-up.
      popOn(B, { withRcl: !(afterEoc && r.chance(0.3)), straddle, afterRollup: popsSinceRollup < 2 });
      popsSinceRollup++;
      afterEoc = true;
    } else {
      afterEoc = false;
      if (kind === 'rollup') rollUp(B);
      else if (kind === 'painton') paintOn(B);
      else cc2Block(B);
    }
    prev = kind;
    if (kind === 'rollup') popsSinceRollup = 0;
  }
  B.endBurst(0);
  return { seed, index, bursts: B.bursts, segments: B.segments };
}

// A stream cut down to some of its segments (for minimal examples): the
// bursts of the kept segments only, at their own times.
export function subStream(stream, keep) {
  const kept = stream.segments.filter((_, i) => keep.includes(i));
  const inKept = (frame) => kept.some((s) => frame >= s.firstFrame && frame < Math.max(s.lastFrame, s.firstFrame + 1));
  const bursts = [];
  for (const b of stream.bursts) {
    // Kept pairs keep their own frames: split where pairs were left out.
    let run = null;
    b.pairs.forEach((p, k) => {
      if (inKept(b.frame + k)) {
        if (!run) {
          run = { frame: b.frame + k, pairs: [], midLine: b.midLine };
          bursts.push(run);
        }
        run.pairs.push(p);
      } else run = null;
    });
  }
  return { ...stream, bursts, segments: kept, keep };
}

// ----------------------------------------------------------------- writing

// The .scc text. With cc1Only, the words of channel 2 are sent as padding
// (0x80 0x80), for a decoder that has no channel selection.
export function toScc(stream, { cc1Only = false } = {}) {
  let out = 'Scenarist_SCC V1.0\n';
  for (const b of stream.bursts) {
    const words = b.pairs.map((p) => (cc1Only && p.ch === 2 ? '8080' : wordHex(p.a, p.b)));
    out += '\n' + dropFrameTimecode(b.frame) + '\t' + words.join(' ') + '\n';
  }
  return out;
}

export function hasChannel2(stream) {
  return stream.bursts.some((b) => b.pairs.some((p) => p.ch === 2));
}

// A readable listing of a stream: one line a burst, its time and its pairs.
export function describeStream(stream) {
  const lines = [];
  const show = (code) => TEXT_SUBST[code] ?? String.fromCharCode(code);
  for (const b of stream.bursts) {
    const parts = [];
    let text = '';
    const flush = () => {
      if (text) parts.push(JSON.stringify(text));
      text = '';
    };
    for (const p of b.pairs) {
      if (p.a >= 0x20) {
        if (p.ch === 2) {
          flush();
          parts.push('CC2' + JSON.stringify(show(p.a) + (p.b ? show(p.b) : '')));
        } else {
          text += show(p.a) + (p.b ? show(p.b) : '');
        }
      } else {
        flush();
        parts.push(p.label);
      }
    }
    flush();
    lines.push(`${dropFrameTimecode(b.frame)}  ${collapseRepeats(parts).join(', ')}`);
  }
  return lines.join('\n');
}

function collapseRepeats(parts) {
  const out = [];
  for (let i = 0; i < parts.length; ) {
    let j = i;
    while (j < parts.length && parts[j] === parts[i]) j++;
    out.push(j - i > 1 ? `${parts[i]} x${j - i}` : parts[i]);
    i = j;
  }
  return out;
}

export { MISC_NAMES };

// Paint-on streams for the timing probe: captions painted in a few bursts,
// each held for a while, then erased.
export function generateProbe(seed, index) {
  const r = rng(streamSeed(seed ^ 0x5eed, index));
  const B = new Builder(r, { backspaces: false });
  const n = r.int(1, 2);
  for (let i = 0; i < n; i++) paintOn(B);
  B.endBurst(0);
  return { seed, index, bursts: B.bursts, segments: B.segments, probe: true };
}
