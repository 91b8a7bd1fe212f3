// scripts/peer-check: the relay's board against two public CEA-608
// decoders on generated caption streams. See scripts/peer-check --help.

import { mkdtemp, mkdir, writeFile, rm } from 'node:fs/promises';
import { existsSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { generateStream, generateProbe, subStream, toScc, hasChannel2, describeStream, frameMs } from './generate.mjs';
import { runRelay, runRelayTimed, runFfmpeg, runCml } from './decoders.mjs';
import { sequence, consensus, compareRelay, compareLines, shown, normText } from './compare.mjs';

const HELP = `Usage: scripts/peer-check [--seed N] [--streams N] [--keep] [--work DIR]
                         [--variants LIST] [--no-minimise] [--jobs N] [--self-check]

Generates channel-1 caption streams from a seed (pop-on at random rows and
indents, roll-up 2/3/4, paint-on, special and extended characters, mid-row
codes, tab offsets, backspace, delete to end of row, doubled control codes,
CC2 traffic in between, streams that open in roll-up and go on in pop-on,
long pauses), writes each as a Scenarist .scc file, and reads it with
kestrova21-relay (the board read back by kestrova21-board), ffmpeg's caption
decoder and the npm decoder @svta/cml-608. Reports every class of difference
between what the board shows and what the peers show, with a count and a
minimal example stream for each. Also plays a few paint-on streams through
the relay at the pace of their timecodes (--realtime, some 10 s) and reports
a painted caption that reaches the board more than 0.5 s after its last
character, or a board repainted for every character.

  --seed N        seed of the streams (default 1); the same seed gives the
                  same streams
  --streams N     number of streams (default 40)
  --keep          keep the work folder (the .scc files, the board frames,
                  every decoder's output, the minimal examples)
  --work DIR      work folder (default: a new folder under the system's
                  temporary folder, removed at the end unless --keep)
  --variants LIST relay settings compared, comma-separated, from: main
                  (3 lines, no startup caption), lines2, lines1 (2 or 1
                  lines, with the startup caption), buffer (Buffer Rollup)
                  (default: all)
  --no-minimise   give the smallest stream of each class as it is, without
                  cutting it down to the segments that show the difference
  --jobs N        streams read at the same time (default: processors)
  --self-check    compare cml's own screens (after every byte pair) in the
                  board's place: what this check reports then is its own
                  noise, not the board's

A difference that holds against both peers is a failure; one that holds
against only one of them (the peers disagree there) is reported as a note.
Exit status: 0 when the board agrees with what the peers agree on, 1 when it
does not, 2 when something could not be run.
`;

const VARIANTS = {
  main: { label: 'main', options: ['--no-startup-caption'], lines: 3 },
  lines2: { label: '--lines 2, startup caption', options: ['--lines', '2'], lines: 2, startup: true },
  lines1: { label: '--lines 1, startup caption', options: ['--lines', '1'], lines: 1, startup: true },
  buffer: { label: '--buffer-rollup', options: ['--buffer-rollup', '--no-startup-caption'], lines: 3, byLines: true },
};

function parseArgs(argv) {
  const o = { selfCheck: false, seed: 1, streams: 40, keep: false, work: null, variants: Object.keys(VARIANTS), minimise: true, jobs: os.cpus().length };
  o.relay = process.env.K21_RELAY;
  o.board = process.env.K21_BOARD;
  o.ffmpeg = process.env.K21_FFMPEG || 'ffmpeg';
  o.nodeModules = process.env.K21_PEER_MODULES;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const val = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    const num = (v) => {
      if (!/^\d+$/.test(v)) throw new Error(`${a} needs a whole number, not "${v}"`);
      return Number(v);
    };
    if (a === '--help' || a === '-h') o.help = true;
    else if (a === '--seed') o.seed = num(val());
    else if (a === '--streams') o.streams = num(val());
    else if (a === '--keep') o.keep = true;
    else if (a === '--work') o.work = val();
    else if (a === '--no-minimise' || a === '--no-minimize') o.minimise = false;
    else if (a === '--jobs') o.jobs = Math.max(1, num(val()));
    else if (a === '--self-check') o.selfCheck = true;
    else if (a === '--variants') {
      o.variants = val().split(',').filter(Boolean);
      for (const v of o.variants) if (!VARIANTS[v]) throw new Error(`unknown variant "${v}" (main, lines2, lines1, buffer)`);
    } else throw new Error(`unknown option ${a}`);
  }
  if (o.streams < 1) throw new Error('--streams must be at least 1');
  // The other settings are reported where they differ from the main ones:
  // the main settings always run, first.
  o.variants = ['main', ...o.variants.filter((v) => v !== 'main')];
  return o;
}

// ------------------------------------------------------------ one stream

async function readStream(stream, dir, o) {
  await mkdir(dir, { recursive: true });
  const scc = path.join(dir, 'stream.scc');
  await writeFile(scc, toScc(stream), 'latin1');
  // ffmpeg's decoder has no channel selection (it shows every pair of the
  // field as one channel): it reads the same file with the CC2 words sent
  // as padding.
  let ffIn = scc;
  if (hasChannel2(stream)) {
    ffIn = path.join(dir, 'stream.cc1.scc');
    await writeFile(ffIn, toScc(stream, { cc1Only: true }), 'latin1');
  }
  const settings = path.join(dir, 'settings.ini'); // not there: the defaults
  const relayRuns = o.variants.map((v) =>
    runRelay({ relay: o.relay, board: o.board, scc, frames: path.join(dir, `board-${v}.frames`), settings, options: VARIANTS[v].options }),
  );
  const [ff, cml, ...relays] = await Promise.all([runFfmpeg({ ffmpeg: o.ffmpeg, scc: ffIn }), runCml({ nodeModules: o.nodeModules, scc }), ...relayRuns]);
  if (o.keepOutputs) {
    const rel = Object.fromEntries(o.variants.map((v, k) => [v, relays[k]]));
    await writeFile(path.join(dir, 'listing.txt'), describeStream(stream) + '\n');
    await writeFile(path.join(dir, 'ffmpeg.ass'), ff.raw);
    await writeFile(path.join(dir, 'cml.txt'), cml.screens.map((x) => `${x.frame} ${x.mode}\n${x.rows.map((r) => `  ${r.row}: ${r.text.trimEnd()}`).join('\n')}`).join('\n') + '\n');
    for (const v of o.variants) await writeFile(path.join(dir, `board-${v}.txt`), rel[v].raw);
  }
  return { ff, cml, relays: Object.fromEntries(o.variants.map((v, k) => [v, relays[k]])) };
}

function compareStream(stream, got, o) {
  const ffSeq = sequence(got.ff.screens);
  const cmlSeq = sequence(got.cml.screens);
  const items = consensus(ffSeq, cmlSeq, stream);
  const out = { diffs: [], notes: [], items, ffSeq, cmlSeq, relaySeqs: {} };
  const mainDiffs = new Set();
  let mainSeq = null;
  for (const v of o.variants) {
    const setting = VARIANTS[v];
    // Self-check: cml's every screen stands in for the board.
    const screens = o.selfCheck ? got.cml.history.map((h) => ({ rows: h.rows, board: ['', '', ''] })) : got.relays[v].screens;
    let startup = [];
    if (setting.startup) startup = startupRows(screens);
    const seq = sequence(screens, { board: !o.selfCheck, skipLeading: setting.startup ? startup : null, lines: setting.lines });
    out.relaySeqs[v] = seq;
    if (v === 'main') mainSeq = seq;
    if (setting.byLines) {
      const base = mainSeq ?? sequence(got.relays[v].screens, { board: true });
      for (const d of compareLines(seq, base, ffSeq, cmlSeq)) out.diffs.push({ ...d, variant: v });
      continue;
    }
    const ctx = { lines: setting.lines, startupRows: new Set(startup), stream };
    const r = compareRelay(seq, items, got.cml.history, ctx);
    for (const d of r.diffs) {
      // Reported for the main settings already (in this stream): not again.
      const k = d.cls;
      if (v === 'main') mainDiffs.add(k);
      else if (mainDiffs.has(k)) continue;
      out.diffs.push({ ...d, variant: v, relayRows: d.relayIndex != null ? seq[d.relayIndex].rows : null, peer: items[d.item] });
    }
    for (const n of r.notes) out.notes.push({ ...n, variant: v });
  }
  return out;
}

// The startup caption, written a line at a time before any caption: the
// last board of that first run of growing screens.
function startupRows(screens) {
  let rows = [];
  for (const s of screens) {
    const r = s.rows.map((x) => x.text.trim());
    if (!r.length) continue;
    if (rows.length && !(r.length > rows.length && rows.every((x, k) => x === r[k]))) break;
    rows = r;
  }
  return rows;
}

// ------------------------------------------------------- paint-on timing

// The relay at the pace of the timecodes on a few paint-on streams: how long
// after its last character a painted caption reaches the board, and whether
// the board is repainted for every character.
const PAINT_LATENCY_MS = 500;
const HOLD_FRAMES = 20; // a burst followed by this long a pause is read

async function paintTiming(o, work) {
  const n = 4;
  const results = await Promise.all(
    Array.from({ length: n }, async (_, k) => {
      const stream = generateProbe(o.seed, k);
      const dir = path.join(work, `paint-on-${k}`);
      await mkdir(dir, { recursive: true });
      const scc = path.join(dir, 'stream.scc');
      await writeFile(scc, toScc(stream), 'latin1');
      const [timed, cml] = await Promise.all([
        runRelayTimed({ relay: o.relay, board: o.board, scc, settings: path.join(dir, 'settings.ini'), options: ['--no-startup-caption'] }),
        runCml({ nodeModules: o.nodeModules, scc }),
      ]);
      if (!o.keep) await rm(dir, { recursive: true, force: true });
      const t0 = frameMs(stream.bursts[0].frame);
      const norm = (rows, board) => rows.map((x) => normText(x.text, { board })).filter((t) => t).slice(-3).join('\n');
      const checks = [];
      stream.bursts.forEach((b, i) => {
        const next = stream.bursts[i + 1];
        const end = b.frame + b.pairs.length - 1;
        if (next && next.frame - end < HOLD_FRAMES) return;
        const sample = cml.screens.find((x) => x.frame === end);
        if (!sample || !sample.rows.length || sample.mode !== 'MODE_PAINT-ON') return;
        const want = norm(sample.rows, false);
        const due = frameMs(end) - t0;
        const seen = timed.boards.find((x) => x.t >= due - 1000 && norm(x.rows, true) === want);
        checks.push({ stream, want, due, latency: seen ? seen.t - due : null });
      });
      // Boards while painting against the characters painted.
      const chars = stream.bursts.reduce((m, b) => m + b.pairs.filter((p) => p.a >= 0x20).length * 2, 0);
      return { stream, checks, boards: timed.boards.length, chars };
    }),
  );
  return results;
}

// --------------------------------------------------------------- classes

const classKey = (d) => `${d.variant}\u0000${d.cls}\u0000${d.fail ? 'fail' : 'note'}`;
const pairCount = (s) => s.bursts.reduce((n, b) => n + b.pairs.length, 0);

async function minimise(stream, cls, variant, dir, o0) {
  // Only the settings the class is about (and the main ones, which the
  // others are told apart from).
  const o = { ...o0, variants: [...new Set(['main', variant])] };
  // Segments are left out one at a time while the class still shows.
  let keep = stream.segments.map((_, i) => i);
  let best = { stream, keep };
  let tries = 0;
  let changed = true;
  while (changed && tries < 60) {
    changed = false;
    for (let k = keep.length - 1; k >= 0 && tries < 60; k--) {
      const trial = keep.filter((_, q) => q !== k);
      if (!trial.length) continue;
      tries++;
      const sub = subStream(stream, trial);
      const got = await readStream(sub, path.join(dir, `try-${tries}`), o);
      const res = compareStream(sub, got, o);
      if (res.diffs.some((d) => classKey(d) === cls)) {
        keep = trial;
        best = { stream: sub, keep, res };
        changed = true;
      }
      if (!o.keep) await rm(path.join(dir, `try-${tries}`), { recursive: true, force: true });
    }
  }
  return best;
}

function showRows(rows) {
  if (!rows) return '(nothing)';
  if (!rows.length) return '(empty)';
  return rows.map((r) => JSON.stringify(shown(r))).join(' / ');
}

function describeDiff(d) {
  const lines = [];
  if (d.detail !== undefined && d.relayRows === undefined) lines.push(`      line: ${JSON.stringify(shown(d.detail))}`);
  if (d.relayRows !== undefined) lines.push(`      board:  ${showRows(d.relayRows)}`);
  if (d.peer) {
    const it = d.peer;
    if (it.options.length === 2) {
      lines.push(`      ffmpeg: ${showRows(it.options[0])}`);
      lines.push(`      cml:    ${showRows(it.options[1])}`);
    } else lines.push(`      ${it.who[0] === 'both' ? 'peers' : it.who[0]}:${it.who[0] === 'both' ? '  ' : ''} ${showRows(it.options[0])}`);
  }
  return lines.join('\n');
}

// ------------------------------------------------------------------- main

async function pool(n, jobs, fn) {
  const results = new Array(n);
  let next = 0;
  const worker = async () => {
    while (next < n) {
      const i = next++;
      results[i] = await fn(i);
    }
  };
  await Promise.all(Array.from({ length: Math.min(jobs, n) }, worker));
  return results;
}

async function main() {
  let o;
  try {
    o = parseArgs(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`peer-check: ${e.message}\n`);
    return 2;
  }
  if (o.help) {
    process.stdout.write(HELP);
    return 0;
  }
  for (const [what, p] of [['kestrova21-relay', o.relay], ['kestrova21-board', o.board], ['the npm modules', o.nodeModules]]) {
    if (!p || !existsSync(p)) {
      process.stderr.write(`peer-check: ${what} not found (${p}); run it through scripts/peer-check\n`);
      return 2;
    }
  }
  const work = o.work ?? (await mkdtemp(path.join(os.tmpdir(), 'k21-peer-check-')));
  if (!o.work && !o.keep) tempWork = work;
  await mkdir(work, { recursive: true });
  o.keepOutputs = o.keep;

  const started = Date.now();
  const streams = Array.from({ length: o.streams }, (_, i) => generateStream(o.seed, i));
  let results;
  try {
    results = await pool(o.streams, o.jobs, async (i) => {
      const dir = path.join(work, `stream-${String(i).padStart(3, '0')}`);
      const got = await readStream(streams[i], dir, o);
      const res = compareStream(streams[i], got, o);
      if (!o.keep) await rm(dir, { recursive: true, force: true });
      return res;
    });
  } catch (e) {
    process.stderr.write(`peer-check: ${e.message}\n`);
    if (!o.keep && !o.work) await rm(work, { recursive: true, force: true });
    return 2;
  }

  // Classes, with counts and the smallest stream of each.
  const classes = new Map();
  results.forEach((res, i) => {
    for (const d of res.diffs) {
      const k = classKey(d);
      let c = classes.get(k);
      if (!c) {
        c = { variant: d.variant, cls: d.cls, fail: d.fail, count: 0, streams: new Set(), example: null };
        classes.set(k, c);
      }
      c.count++;
      c.streams.add(i);
      const size = pairCount(streams[i]);
      if (!c.example || size < c.example.size) c.example = { stream: i, size, diff: d };
    }
  });
  const notes = new Map();
  results.forEach((res) => {
    for (const n of res.notes) {
      const k = `${n.variant}\u0000${n.cls}`;
      notes.set(k, (notes.get(k) ?? 0) + 1);
    }
  });

  const vOrder = (v) => Object.keys(VARIANTS).indexOf(v);
  // Paint-on timing, on the main settings.
  let timing = null;
  if (!o.selfCheck) {
    timing = await paintTiming(o, work);
    const all = timing.flatMap((x) => x.checks);
    const late = all.filter((c) => c.latency !== null && c.latency > PAINT_LATENCY_MS);
    const never = all.filter((c) => c.latency === null);
    const addTiming = (cls, list, i) => {
      const c = { variant: 'main', cls, fail: true, count: list.length, streams: new Set(list.map((x) => `p${x.stream.index}`)), example: { stream: i, size: 0, diff: { detail: list[0].want }, probe: list[0].stream } };
      classes.set(`main\u0000${cls}\u0000fail`, c);
    };
    if (late.length) addTiming(`paint-on shown late (more than ${PAINT_LATENCY_MS} ms after its last character)`, late);
    const busy = timing.filter((x) => x.boards > x.chars / 2 && x.chars >= 20);
    if (busy.length) addTiming('paint-on repaints the board for (nearly) every character', busy.map((x) => ({ stream: x.stream, want: `${x.boards} boards for ${x.chars} characters` })));
    timing.summary = { all, late, never };
  }
  const ordered = [...classes.values()].sort((a, b) =>
    a.fail !== b.fail ? (a.fail ? -1 : 1) : a.variant !== b.variant ? vOrder(a.variant) - vOrder(b.variant) : b.count - a.count,
  );
  const failing = ordered.filter((c) => c.fail);
  const out = [];
  const peersAgreeCount = results.reduce((n, r) => n + r.items.filter((it) => it.type === 'agree').length, 0);
  const itemCount = results.reduce((n, r) => n + r.items.length, 0);
  out.push(`peer-check: seed ${o.seed}, ${o.streams} streams, variants ${o.variants.join(', ')}${o.selfCheck ? ' (self-check: cml in the board\'s place)' : ''}`);
  out.push(`  peer screens compared: ${itemCount}; ffmpeg and cml agree on ${peersAgreeCount} of them`);

  if (o.minimise) {
    await pool(failing.length, o.jobs, async (n) => {
      const c = failing[n];
      if (c.example.probe) return;
      const s = streams[c.example.stream];
      const k = classKey({ variant: c.variant, cls: c.cls, fail: true });
      const best = await minimise(s, k, c.variant, path.join(work, `minimise-${n}`), o);
      c.minimal = best;
      if (best.res) {
        const d = best.res.diffs.find((x) => classKey(x) === k);
        if (d) c.example.diff = d;
      }
      if (!o.keep) await rm(path.join(work, `minimise-${n}`), { recursive: true, force: true });
    });
  }
  if (o.keep) {
    await mkdir(path.join(work, 'examples'), { recursive: true });
    let n = 0;
    for (const c of ordered) {
      const s = c.example.probe ?? c.minimal?.stream ?? streams[c.example.stream];
      c.file = path.join(work, 'examples', `${String(++n).padStart(2, '0')}.scc`);
      await writeFile(c.file, toScc(s), 'latin1');
    }
  }

  const section = (title, list, full) => {
    if (!list.length) return;
    out.push('');
    out.push(title);
    for (const c of list) {
      out.push(`  [${label(c.variant)}] ${c.cls}: ${c.count}`);
      if (!full) {
        out.push(`    e.g. stream ${c.example.stream}${c.file ? ' (' + c.file + ')' : ''}:`);
        out.push(describeDiff(c.example.diff));
        continue;
      }
      if (c.example.probe) {
        out.push('    example (paint-on timing stream):');
        for (const l of describeStream(c.example.probe).split('\n')) out.push(`      ${l}`);
        out.push(`      expected on the board: ${JSON.stringify(shown(c.example.diff.detail))}`);
        continue;
      }
      const s = c.minimal?.stream ?? streams[c.example.stream];
      const from = c.minimal ? `stream ${c.example.stream}, cut to ${s.segments.length} of ${streams[c.example.stream].segments.length} segments` : `stream ${c.example.stream}`;
      out.push(`    example (${from}${c.file ? ', ' + c.file : ''}):`);
      const feats = [...new Set(s.segments.flatMap((g) => [g.kind === 'cc2' ? 'CC2 traffic' : g.kind, ...g.features]))];
      out.push(`      (what it holds: ${feats.join(', ')})`);
      for (const l of describeStream(s).split('\n')) out.push(`      ${l}`);
      out.push(describeDiff(c.example.diff));
      // The whole of the example as each side reads it, when it is short.
      const res = c.minimal?.res;
      if (res) {
        const board = res.relaySeqs[c.variant] ?? [];
        const peers = res.items;
        if (board.length + peers.length <= 16) {
          out.push('      the board, screen by screen:');
          for (const x of board) out.push(`        ${showRows(x.rows)}`);
          out.push('      the peers, screen by screen (ffmpeg || cml where they differ):');
          for (const it of peers) out.push(`        ${it.options.map(showRows).join('  ||  ')}${it.type === 'opt' ? `  (${it.who[0]} only)` : ''}`);
        }
      }
    }
  };
  const label = (v) => (v === 'main' ? 'main' : VARIANTS[v].label);
  const summary = (title, list) => {
    if (!list.length) return;
    out.push('');
    out.push(title);
    for (const c of list) out.push(`  ${String(c.count).padStart(5)}  [${label(c.variant)}] ${c.cls} (in ${c.streams.size} of ${o.streams} streams)`);
  };
  if (timing) {
    const lat = timing.summary.all.map((c) => c.latency).filter((x) => x !== null).sort((a, b) => a - b);
    out.push(
      `  paint-on timing (relay --realtime, ${timing.length} streams, ${timing.summary.all.length} painted captions): ` +
        (lat.length ? `shown ${Math.round(lat[0])}..${Math.round(lat[lat.length - 1])} ms after their last character` : 'none reached the board') +
        (timing.summary.never.length ? `, ${timing.summary.never.length} never` : ''),
    );
  }
  summary('Failures: the board differs where the peers agree (count of differences, settings, class):', failing);
  summary('Notes: differences against one peer only, where the peers disagree with each other:', ordered.filter((c) => !c.fail));
  if (notes.size) {
    out.push('');
    out.push('Accepted as the board\'s limits:');
    for (const [k, n] of notes) {
      const [v, cls] = k.split('\u0000');
      out.push(`  ${String(n).padStart(5)}  [${label(v)}] ${cls}`);
    }
  }
  section('Failures, each with a minimal example:', failing, true);
  section('Notes, each with an example:', ordered.filter((c) => !c.fail), false);
  out.push('');
  out.push(failing.length ? `FAIL: ${failing.length} classes of difference where the peers agree (${((Date.now() - started) / 1000).toFixed(1)} s)` : `OK: the board agrees with what the peers agree on (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  if (o.keep) out.push(`work folder kept: ${work}`);
  process.stdout.write(out.join('\n') + '\n');
  if (!o.keep && !o.work) await rm(work, { recursive: true, force: true });
  return failing.length ? 1 : 0;
}

// Output cut short (a pager or head that has read enough) is not an error.
let tempWork = null; // removed at the end unless kept
process.stdout.on('error', (e) => {
  if (e.code !== 'EPIPE') throw e;
  if (tempWork) rmSync(tempWork, { recursive: true, force: true });
  process.exit(0);
});

main().then(
  (code) => process.exit(code),
  (e) => {
    process.stderr.write(`peer-check: ${e.stack || e.message}\n`);
    process.exit(2);
  },
);
