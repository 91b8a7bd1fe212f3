// The three decoders of the comparison, each run on a stream's .scc file,
// each giving what it shows as a list of screens. A screen is a list of rows
// {row, text}, top to bottom, non-empty rows only, text as the decoder gives
// it (Unicode), not yet normalised.
//
// - relay: kestrova21-relay, its frames read back by kestrova21-board --trace
//   (the board after every frame that changes what the audience reads);
// - ffmpeg: ffmpeg's caption decoder (cc_dec) in real-time mode, every event
//   of its ASS output in the order it writes them;
// - cml: @svta/cml-608 (npm), the displayed memory of channel 1 after every
//   .scc line (a burst of the stream) and after every byte pair.

import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const run = promisify(execFile);

// --------------------------------------------------------------- the relay

// Each block of kestrova21-board: three lines "|...32 columns...|", then an
// empty line.
export function parseBoardTrace(text) {
  const screens = [];
  const lines = text.split('\n');
  let block = [];
  for (const l of lines) {
    if (l.startsWith('|') && l.endsWith('|')) {
      block.push(l.slice(1, -1));
      if (block.length === 3) {
        screens.push({ board: block, rows: block.map((t, i) => ({ row: i + 1, text: t })).filter((r) => r.text.trim()) });
        block = [];
      }
    }
  }
  return screens;
}

export async function runRelay({ relay, board, scc, frames, settings, options = [] }) {
  const env = { ...process.env, KESTROVA21_SETTINGS: settings };
  let relayErr = '';
  try {
    const r = await run(relay, ['--in', scc, '--out', frames, ...options], { env, maxBuffer: 64 << 20 });
    relayErr = r.stderr;
  } catch (e) {
    // Exit 1: lines of the .scc file were reported; the frames are there.
    if (e.code !== 1) throw new Error(`kestrova21-relay failed on ${scc}: ${e.stderr || e.message}`);
    relayErr = e.stderr;
  }
  const b = await run(board, ['--in', frames, '--trace'], { env, maxBuffer: 64 << 20 });
  return { screens: parseBoardTrace(b.stdout), stderr: relayErr + b.stderr, raw: b.stdout };
}

// ------------------------------------------------------------------ ffmpeg

// ASS events of cc_dec: "{\an7}{\pos(x,y)}text\N{\an7}{\pos(x,y)}text...",
// y = 288 * (0.1 + 0.0533 * (row - 1)). Styling tags are dropped; "\h" is
// a space. Two subtitle rects of one packet come out glued together with
// the second one's event fields ("7,0,Default,,0,0,0,,") in between: the
// last one is what the screen shows after that packet.
const TAG = /\{\\(?:an7|pos\(\d+,\d+\)|i[01]|u[01]|c&H[0-9A-Fa-f]{6}&)\}/g;

export function parseAssEvents(text) {
  const screens = [];
  for (const line of text.split('\n')) {
    const m = /^Dialogue: [^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,(.*)$/.exec(line.replace(/\r$/, ''));
    if (!m) continue;
    for (const part of m[1].split(/\d+,\d+,Default,,\d+,\d+,\d+,,/)) screens.push(parseAssText(part));
  }
  return screens;
}

function parseAssText(body) {
  const rows = [];
  if (!body) return { rows };
  for (const piece of body.split('\\N')) {
    const pos = /\{\\pos\((\d+),(\d+)\)\}/.exec(piece);
    const row = pos ? Math.round((Number(pos[2]) / 288 - 0.1) / 0.0533) + 1 : rows.length + 1;
    const t = piece.replace(TAG, '').replace(/\\h/g, ' ');
    if (t.trim()) rows.push({ row, text: t });
  }
  return { rows };
}

export async function runFfmpeg({ ffmpeg, scc }) {
  const args = ['-hide_banner', '-nostdin', '-loglevel', 'error', '-real_time', '1', '-real_time_latency_msec', '0',
    '-i', scc, '-c:s', 'ass', '-f', 'ass', '-'];
  let out;
  try {
    out = await run(ffmpeg, args, { maxBuffer: 64 << 20 });
  } catch (e) {
    if (!e.stdout) throw new Error(`ffmpeg failed on ${scc}: ${e.stderr || e.message}`);
    out = e;
  }
  return { screens: parseAssEvents(out.stdout), stderr: out.stderr, raw: out.stdout };
}

// --------------------------------------------------------------------- cml

let cmlModule = null;
export async function loadCml(nodeModules) {
  if (cmlModule) return cmlModule;
  const req = createRequire(path.join(nodeModules, 'noop.js'));
  const entry = req.resolve('@svta/cml-608');
  cmlModule = await import(pathToFileURL(entry).href);
  return cmlModule;
}

// Frame count of a timecode (";" drop-frame, ":" not).
export function timecodeFrames(tc) {
  const m = /^(\d\d):(\d\d):(\d\d)([:;.,])(\d\d)$/.exec(tc);
  if (!m) return null;
  const [hh, mm, ss, sep, ff] = [Number(m[1]), Number(m[2]), Number(m[3]), m[4], Number(m[5])];
  let frames = ((hh * 60 + mm) * 60 + ss) * 30 + ff;
  if (sep === ';' || sep === ',') {
    const minutes = hh * 60 + mm;
    frames -= 2 * (minutes - Math.floor(minutes / 10));
  }
  return frames;
}

export function parseScc(text) {
  const lines = [];
  for (const l of text.split(/\r?\n/)) {
    const parts = l.trim().split(/\s+/);
    const f = timecodeFrames(parts[0]);
    if (f === null) continue;
    const bytes = [];
    for (const w of parts.slice(1)) bytes.push(parseInt(w.slice(0, 2), 16), parseInt(w.slice(2, 4), 16));
    lines.push({ frame: f, bytes });
  }
  return lines;
}

function cmlScreen(parser) {
  const ch = parser.channels[1];
  const rows = [];
  ch.displayedMemory.rows.forEach((r, i) => {
    const t = r.getTextString();
    if (t.trim()) rows.push({ row: i + 1, text: t });
  });
  return { rows, mode: ch.mode };
}

export async function runCml({ nodeModules, scc }) {
  const { Cta608Parser } = await loadCml(nodeModules);
  const parser = new Cta608Parser(1, { newCue() {} }, { newCue() {} });
  const text = await readFile(scc, 'latin1');
  const lines = parseScc(text);
  const screens = []; // after every .scc line
  const history = []; // after every pair: {pair, rows}
  let pairIndex = 0;
  for (const l of lines) {
    for (let i = 0; i < l.bytes.length; i += 2) {
      const t = ((l.frame + i / 2) * 1001) / 30000;
      parser.addData(t, [l.bytes[i], l.bytes[i + 1]]);
      const s = cmlScreen(parser);
      history.push({ pair: pairIndex, frame: l.frame + i / 2, ...s });
      pairIndex++;
    }
    const s = cmlScreen(parser);
    screens.push({ pair: pairIndex - 1, frame: l.frame + l.bytes.length / 2 - 1, ...s });
  }
  return { screens, history };
}

// The relay at the pace of the file's timecodes (--realtime), its frames
// read by the board reader as they come: every board with the time it came
// out, in ms from the first caption byte's time (the relay starts its clock
// at its first byte; its start-up before that is counted against it).
export function runRelayTimed({ relay, board, scc, settings, options = [] }) {
  return new Promise((resolve, reject) => {
    const env = { ...process.env, KESTROVA21_SETTINGS: settings };
    const t0 = performance.now();
    const r = spawn(relay, ['--in', scc, '--out', '-', '--realtime', ...options], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const b = spawn(board, ['--trace'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    r.stdout.pipe(b.stdin);
    const boards = [];
    let text = '';
    let block = [];
    b.stdout.setEncoding('utf8');
    b.stdout.on('data', (chunk) => {
      const now = performance.now() - t0;
      text += chunk;
      let nl;
      while ((nl = text.indexOf('\n')) >= 0) {
        const l = text.slice(0, nl);
        text = text.slice(nl + 1);
        if (l.startsWith('|') && l.endsWith('|')) {
          block.push(l.slice(1, -1));
          if (block.length === 3) {
            boards.push({ t: now, board: block, rows: block.map((x, i) => ({ row: i + 1, text: x })).filter((x) => x.text.trim()) });
            block = [];
          }
        }
      }
    });
    let err = '';
    r.stderr.on('data', (d) => (err += d));
    r.on('error', reject);
    b.on('error', reject);
    b.on('close', () => resolve({ boards, stderr: err }));
  });
}
