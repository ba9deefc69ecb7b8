// Screens of both sides as one shape: 80 x 25 characters and attributes,
// cursor and its shape. The hosted programs' come from their headless dump,
// the DOS programs' from QSNAP's snapshots.
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const SNAP_SIZE = 4000 + 14;

// A QSNAP.COM snapshot; `date` is DOS's date as YYYY-MM-DD.
export function fromSnap(bytes) {
  if (bytes.length < SNAP_SIZE) throw new Error("short snapshot: " + bytes.length + " bytes");
  const ch = [], attr = [];
  for (let i = 0; i < 2000; i++) {
    ch.push(bytes[2 * i]);
    attr.push(bytes[2 * i + 1]);
  }
  const word = (at) => bytes[at] | (bytes[at + 1] << 8);
  const two = (n) => String(n).padStart(2, "0");
  return {
    ch, attr, col: bytes[4000], row: bytes[4001], shape: word(4002), mode: bytes[4004],
    date: `${String(word(4010)).padStart(4, "0")}-${two(bytes[4013])}-${two(bytes[4012])}`,
  };
}

// Every screen of a headless dump file.
export function fromDump(text) {
  const lines = text.split("\n");
  const screens = [];
  const hexRows = (at, out) => {
    for (let r = 0; r < 25; r++)
      for (let c = 0; c < 80; c++) out.push(parseInt(lines[at + r].substr(2 * c, 2), 16));
  };
  for (let i = 0; i < lines.length; i++) {
    if (!lines[i].startsWith("screen ")) continue;
    const s = { label: lines[i].slice(7), ch: [], attr: [] };
    let j = lines.indexOf("attributes", i);
    hexRows(j + 1, s.attr);
    j += 26;
    if (lines[j] !== "characters") throw new Error("bad dump at line " + (j + 1));
    hexRows(j + 1, s.ch);
    const m = /^cursor (\d+) (\d+) ([0-9a-f]+) mode (\d+)/.exec(lines[j + 26]);
    if (!m) throw new Error("bad dump cursor line " + (j + 27));
    Object.assign(s, { col: +m[1], row: +m[2], shape: parseInt(m[3], 16), mode: +m[4] });
    screens.push(s);
    i = j + 26;
  }
  return screens;
}

export function rowText(s, row) {
  let text = "";
  for (let c = 0; c < 80; c++) {
    const b = s.ch[row * 80 + c];
    text += b >= 32 && b < 127 ? String.fromCharCode(b) : ".";
  }
  return text;
}

// "" when equal, else the rows that differ with both pictures.
export function difference(hosted, dos) {
  let why = "";
  for (let row = 0; row < 25; row++)
    for (let col = 0; col < 80; col++) {
      const i = row * 80 + col;
      if (hosted.ch[i] !== dos.ch[i] || hosted.attr[i] !== dos.attr[i]) {
        why += `row ${row} col ${col}: hosted ${hosted.ch[i]}/${hosted.attr[i].toString(16)}, ` +
               `DOS ${dos.ch[i]}/${dos.attr[i].toString(16)}\n` +
               `  hosted |${rowText(hosted, row)}|\n  DOS    |${rowText(dos, row)}|\n`;
        break;
      }
    }
  if (hosted.col !== dos.col || hosted.row !== dos.row)
    why += `cursor: hosted ${hosted.col},${hosted.row}, DOS ${dos.col},${dos.row}\n`;
  if (hosted.shape !== dos.shape)
    why += `cursor shape: hosted ${hosted.shape.toString(16)}, DOS ${dos.shape.toString(16)}\n`;
  return why;
}

// Runs a hosted program headless in a fresh folder holding `files`, mapped
// as drive A: like the diskette. Returns its status, its dumps, and the
// printer file `lpt1` as the run left it.
export function runHosted({ program, args = [], keys = "", files = {}, date, lpt1 }) {
  const top = mkdtempSync(join(tmpdir(), "quarlo-hosted-"));
  try {
    const disk = join(top, "a");
    mkdirSync(disk);
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(disk, name), bytes);
    const screen = join(top, "screen.txt");
    let ini = `[video]\ndisplay = headless\n[headless]\nkeys = ${keys}\nscreen = ${screen}\n` +
              `[state]\ndir = ${join(top, "state")}\n[drives]\nA = ${disk}\n`;
    if (date) ini += `[clock]\ndate = ${date}\n`;
    if (lpt1) ini += `[printers]\nlpt1 = ${join(disk, lpt1)}\n`;
    writeFileSync(join(top, "pc.ini"), ini);
    const env = { PATH: process.env.PATH, HOME: top, LANG: "C.UTF-8", TERM: "dumb",
                  QUARLO_PC: join(top, "pc.ini"), XDG_RUNTIME_DIR: top };
    const run = spawnSync(join(process.env.QUARLO_BIN_DIR, program), args,
                          { cwd: disk, env, timeout: 60000, input: "" });
    const out = { status: run.status, stdout: String(run.stdout), files: {} };
    out.screens = existsSync(screen) ? fromDump(readFileSync(screen, "utf8")) : [];
    if (lpt1 && existsSync(join(disk, lpt1))) out.files[lpt1] = readFileSync(join(disk, lpt1));
    return out;
  } finally {
    rmSync(top, { recursive: true, force: true });
  }
}

// The CGA colours as the emulator's VGA shows them.
export const PALETTE = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170],
  [170, 85, 0], [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255],
  [255, 85, 85], [255, 85, 255], [255, 255, 85], [255, 255, 255],
];

// Checks a frame of the emulated screen (RGBA rows) against a screen's
// attributes: every cell shows only its background and foreground colour,
// a blank cell only its background, a cell with a glyph its foreground too.
// Returns "" or what is wrong with the first few cells.
export function frameDifference(screen, width, height, rgba) {
  const cw = width / 80, chh = height / 25;
  if (!Number.isInteger(cw) || !Number.isInteger(chh)) return `frame ${width}x${height}`;
  const near = (p, c) => Math.abs(rgba[p] - c[0]) <= 12 && Math.abs(rgba[p + 1] - c[1]) <= 12 &&
                         Math.abs(rgba[p + 2] - c[2]) <= 12;
  let why = "", bad = 0;
  for (let row = 0; row < 25 && bad < 5; row++)
    for (let col = 0; col < 80 && bad < 5; col++) {
      const i = row * 80 + col;
      if (row === screen.row && col === screen.col) continue;  // the cursor blinks
      const a = screen.attr[i], ch = screen.ch[i];
      const bg = PALETTE[(a >> 4) & 7], fg = PALETTE[a & 15];
      const blank = ch === 0 || ch === 32 || ch === 255;
      let sawFg = false, stray = null;
      for (let y = row * chh; y < (row + 1) * chh; y++)
        for (let x = col * cw; x < (col + 1) * cw; x++) {
          const p = 4 * (y * width + x);
          if (near(p, fg) && !near(p, bg)) sawFg = true;
          else if (!near(p, bg) && !stray) stray = [rgba[p], rgba[p + 1], rgba[p + 2]];
        }
      const fault = stray ? `colour ${stray}` : blank && sawFg ? "a glyph in a blank cell"
                  : !blank && !sawFg && (a & 0x80) === 0 && (a & 15) !== ((a >> 4) & 7)
                  ? "no glyph" : "";
      if (fault) {
        bad++;
        why += `cell ${col},${row} (char ${ch}, attribute ${a.toString(16)}): ${fault}\n`;
      }
    }
  return why;
}
