// The web page in headless Chromium: the diskette's menu starts at once with
// the keyboard on the emulated screen, keys typed into the page act as on
// the hosted programs (screens compared cell for cell, the frame's colours
// cell by cell), the printed label shows in the page, the diskette as edited
// outlives Restart and a reload until Reset, the mouse and a phone's key bar
// act on the PC, and every request stays on the page's own server.
//   QUARLO_WEB_DIR (build-web), QUARLO_DOS_DIR (QSNAP.COM), QUARLO_BIN_DIR
//   (the hosted programs), QUARLO_CHROMIUM, QUARLO_NODE_MODULES
//   (chrome-remote-interface); QUARLO_WEB_SHOT: where to keep a screenshot;
//   QUARLO_WEB_SHOTS: a folder for pictures of every stage;
//   QUARLO_WEB_DEBUG: say what is awaited when.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync,
         writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "node:test";

import { serve } from "../../web/serve.mjs";
import { click, launch, tap, type, waitFor } from "./browser.mjs";
import { difference, frameDifference, fromSnap, runHosted, SNAP_SIZE } from "./screens.mjs";

const WEB = process.env.QUARLO_WEB_DIR;
const DISK = join(WEB, "disk");
const TIMEOUT = Number(process.env.QUARLO_WEB_TIMEOUT || 90000);
const SHOTS = process.env.QUARLO_WEB_SHOTS;

// The scenario: keys typed into the page, and the same keys for the hosted
// menu. `dos` types more on the DOS side only: PAUSE after an entry waits
// there for a key, while on the hosted side the DOS commands fail at once.
// "<de:X>" types X as a German keyboard does (Y and Z change places, / is
// Shift+7, + has no Shift), and X on the hosted side.
const STEPS = [
  { name: "the menu at start", keys: "", shot: "menu" },
  { name: "the menu after printing the label", keys: "g", label: true, dos: " ", hosted: " ",
    shot: "label" },
  { name: "the maintenance screen", keys: "<F9>", shot: "f9" },
  { name: "an entry being edited", keys: "kWeb entr<de:y> <de:+>1<de:/>2" },
  { name: "the entry stored", keys: "<Tab>VER~PAUSE<F2>" },
  { name: "the menu with the new entry", keys: "<Esc>" },
  { name: "the exit question", keys: "<Esc>" },
];
const hostedKeys = (keys) => keys.replace(/<de:(.)>/g, "$1");
const AT_START = 0, MAINTENANCE = 2, EDITING = 3, EDITED = 5;

// Boot lines for the test: QSNAP before the menu, and a file that says the
// menu ended with status 0.
function testBoot() {
  const boot = JSON.parse(readFileSync(join(WEB, "boot.json"), "utf8"));
  const menu = boot.autoexec.indexOf("QUARLO");
  boot.files.push("QSNAP.COM");
  boot.autoexec.splice(menu + 1, 0, "IF ERRORLEVEL 1 GOTO failed", "ECHO 0>C:\\RC.TXT",
                       "GOTO done", ":failed", "ECHO 1>C:\\RC.TXT", ":done");
  boot.autoexec.splice(menu, 0, "C:\\QSNAP");
  return JSON.stringify(boot);
}

// The hosted side of the scenario, once for both tests.
let hostedRuns = null;
function hostedScreens(date) {
  if (hostedRuns) return hostedRuns;
  const files = {};
  for (const name of ["QUARLO.CFG", "QUAREDT.HLP"]) files[name] = readFileSync(join(DISK, name));
  let keys = "<Snap>";
  for (const s of STEPS.slice(1)) keys += hostedKeys(s.keys) + (s.hosted || "") + "<Snap>";
  const menu = runHosted({ program: "quarlo", keys: keys + "y", files, date });
  assert.equal(menu.status, 0, "the hosted menu ended with 0");
  const label = runHosted({ program: "quarlbl", args: ["QUARLO.CFG", "N"], files, date,
                            lpt1: "LABEL.TXT" });
  assert.equal(label.status, 0, "the hosted label was printed");
  hostedRuns = { screens: menu.screens, label: label.files["LABEL.TXT"] };
  return hostedRuns;
}

// The page served and open in a fresh Chromium of the given shape; `body`
// gets what drives it. The server's log of requests is `requests`, each
// with its status, bytes and encoding.
async function withPage(shape, body) {
  const requests = [];
  const server = await serve(WEB, {
    overlay: {
      "/boot.json": testBoot(),
      "/QSNAP.COM": readFileSync(join(process.env.QUARLO_DOS_DIR, "QSNAP.COM")),
    },
    onRequest: (path, status, bytes, encoding) => requests.push({ path, status, bytes, encoding }),
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  let browser = null;
  const pageUrls = [];
  const consoleLog = [];
  const shotName = (name) => join(SHOTS, `${name}-${shape.width}.png`);
  try {
    browser = await launch(process.env.QUARLO_CHROMIUM);
    const { client } = browser;
    client.Network.requestWillBeSent(({ request }) => pageUrls.push(request.url));
    client.Runtime.consoleAPICalled(({ type, args }) =>
      consoleLog.push(type + ": " + args.map((a) => a.value ?? a.description).join(" ")));
    client.Runtime.exceptionThrown(({ exceptionDetails }) =>
      consoleLog.push("exception: " + JSON.stringify(exceptionDetails)));
    await browser.guard(client.Network.enable(), "Network");
    await browser.guard(client.Page.enable(), "Page");
    await browser.guard(client.Runtime.enable(), "Runtime");
    await browser.guard(client.Emulation.setDeviceMetricsOverride({
      width: shape.width, height: shape.height, deviceScaleFactor: shape.scale || 1,
      mobile: Boolean(shape.touch) }), "the window size");
    if (shape.touch)
      await browser.guard(client.Emulation.setTouchEmulationEnabled({
        enabled: true, maxTouchPoints: 5 }), "touch");

    const page = new Page(browser, origin, requests, consoleLog);
    page.shot = async (name) => {
      if (!SHOTS) return;
      mkdirSync(SHOTS, { recursive: true });
      await page.screenshot(shotName(name));
    };
    await body(page);

    // Nothing but the page's own server, and nothing it lacks.
    const foreign = pageUrls.filter((u) => !u.startsWith(origin + "/") && !/^(data|blob):/.test(u));
    assert.deepEqual(foreign, [], "requests outside the page's server");
    assert.deepEqual(requests.filter((r) => r.status !== 200 && r.status !== 304), [],
                     "failed requests");
  } catch (error) {
    // What the page showed, to look at.
    if (browser && process.env.QUARLO_WEB_SHOT)
      await new Page(browser).screenshot(process.env.QUARLO_WEB_SHOT
        .replace(/\.png$/, `-${shape.width}-failed.png`)).catch(() => {});
    throw error;
  } finally {
    server.close();
    server.closeAllConnections();
    if (browser) await browser.close();
  }
}

class Page {
  constructor(browser, origin, requests = [], consoleLog = []) {
    Object.assign(this, { browser, origin, requests, consoleLog, client: browser.client });
    this.snaps = [];
  }
  evaluate(expression) {
    return this.browser.evaluate(expression);
  }
  async screenshot(path) {
    const shot = await this.browser.guard(this.client.Page.captureScreenshot({ format: "png" }),
                                          "a screenshot");
    writeFileSync(path, Buffer.from(shot.data, "base64"));
  }
  async box(selector) {
    return this.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)})
      .getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top,
      bottom: r.bottom, width: r.width, height: r.height }; })()`);
  }
  // Waits until a PC runs that was started after the last one seen (in
  // the page as loaded), and forgets the snapshots of the one before.
  async started({ reloaded = false } = {}) {
    this.snaps = [];
    if (reloaded) this.runs = 0;
    this.runs = await waitFor("the PC to start", () => this.evaluate(
      `window.quarlodeck && quarlodeck.ci && quarlodeck.runs > ${this.runs || 0} &&
       quarlodeck.runs`),
      TIMEOUT).catch(async (error) => {
      const status = await this.evaluate("document.getElementById('status').textContent");
      throw new Error(`${error.message}: "${status}"\n${this.consoleLog.join("\n")}\n` +
                      this.requests.map((r) => `${r.status} ${r.path}`).join("\n"));
    });
  }
  async open() {
    await this.browser.guard(this.client.Page.navigate({ url: this.origin + "/index.html" }),
                             "navigate");
    await this.started({ reloaded: true });
  }
  async latestSnap() {
    const names = await this.evaluate(`quarlodeck.ci ? quarlodeck.ci.fsTree().then((t) => t.nodes
      .filter((n) => /^SNAP\\d\\d\\.BIN$/.test(n.name)).map((n) => n.name).sort()) : []`);
    for (let i = this.snaps.length; i < names.length; i++) {
      const bytes = await this.evaluate(
        `quarlodeck.ci.fsReadFile("${names[i]}").then((b) => Array.from(b))`);
      assert.equal(bytes.length, SNAP_SIZE, names[i]);
      this.snaps.push(fromSnap(bytes));
    }
    return this.snaps[this.snaps.length - 1];
  }
  async expectScreen(expected, name) {
    let why = "no snapshot yet";
    await expectWithin(name, async () => {
      const latest = await this.latestSnap();
      if (latest) why = difference(expected, latest);
      return latest && !why;
    }, TIMEOUT, () => `${name}: the page's screen is not the hosted one:\n${why}`);
  }
  // What the page shows is what the last snapshot holds, in colour.
  async expectFrame(name) {
    let why = "";
    await expectWithin("the frame", async () => {
      const f = await this.evaluate(`(() => {
        const c = document.getElementById("screen");
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let s = ""; for (let i = 0; i < d.length; i += 8192)
          s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
        return { w: c.width, h: c.height, data: btoa(s) };
      })()`);
      why = frameDifference(this.snaps[this.snaps.length - 1], f.w, f.h,
                            Buffer.from(f.data, "base64"));
      return !why;
    }, 20000, () => `${name}: the frame does not show the screen:\n${why}`);
  }
  // The centre of a cell of the emulated screen, in the page.
  async cell(col, row) {
    const s = await this.box("#screen");
    const border = await this.evaluate("document.getElementById('screen').clientLeft");
    return { x: s.left + border + (col + 0.5) * (s.width - 2 * border) / 80,
             y: s.top + border + (row + 0.5) * (s.height - 2 * border) / 25 };
  }
  // The centre of an element, scrolled into sight first.
  async centre(selector) {
    await this.evaluate(`document.querySelector(${JSON.stringify(selector)})
      .scrollIntoView({ block: "nearest" })`);
    const b = await this.box(selector);
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  }
  async click(selector) {
    const { x, y } = await this.centre(selector);
    await this.browser.guard(click(this.client, x, y), "a click");
  }
  async tap(selector) {
    const { x, y } = await this.centre(selector);
    await this.browser.guard(tap(this.client, x, y), "a tap");
  }
  type(keys) {
    return this.browser.guard(type(this.client, keys), "typing");
  }
  async expectLabel(label) {
    const shown = await waitFor("the label in the page", () => this.evaluate(
      "quarlodeck.label && Array.from(quarlodeck.label)"), TIMEOUT);
    assert.deepEqual(Buffer.from(shown), label, "the label is the hosted one, byte for byte");
    const text = await this.evaluate("document.getElementById('label-text').textContent");
    assert.match(text, /\|\s+Quarlodeck on DOS\s+\|/);
    assert.match(await this.evaluate("document.getElementById('label-time').textContent"),
                 /printed at \d/);
    // In sight, once it has been brought there.
    const { height } = await this.evaluate("({ height: innerHeight })");
    let box;
    await expectWithin("the label in sight", async () => {
      box = await this.box("#label h2");
      return box.top >= 0 && box.bottom <= height;
    }, 5000, () => "the label's heading is out of sight: " + JSON.stringify(box));
  }
  // Where the menu shows a text, as its first cell.
  findOnScreen(text) {
    const s = this.snaps[this.snaps.length - 1];
    for (let row = 0; row < 25; row++) {
      let line = "";
      for (let col = 0; col < 80; col++) line += String.fromCharCode(s.ch[row * 80 + col]);
      const col = line.indexOf(text);
      if (col >= 0) return { col, row };
    }
    throw new Error(`"${text}" is not on the screen`);
  }
  async storedImage() {
    const b = await this.evaluate(`quarlodeck.storedImage().then((b) => {
      if (!b) return b;
      let s = ""; for (let i = 0; i < b.length; i += 8192)
        s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));
      return btoa(s);
    })`);
    return b && Buffer.from(b, "base64");
  }
}

// A screen with the mouse's text pointer on a cell, as DOSBox's driver
// shows it: the attribute's colours inverted, blink and intensity dropped.
function withPointer(screen, { col, row }) {
  const attr = screen.attr.slice();
  attr[row * 80 + col] = (attr[row * 80 + col] & 0x77) ^ 0x77;
  return { ...screen, attr };
}

// Waits for `probe`; past the time, fails with the message `why()` gives.
async function expectWithin(what, probe, timeoutMs, why) {
  try {
    await waitFor(what, probe, timeoutMs);
  } catch (error) {
    if (!error.message.startsWith("timed out")) throw error;
    assert.fail(why());
  }
}

test("on a laptop the page runs the diskette's menu as the hosted menu runs, and keeps its edits",
     { timeout: 600000 }, async () => {
  await withPage({ width: 1366, height: 768 }, async (page) => {
    const started = Date.now();
    await page.open();
    assert.equal(await page.evaluate("document.activeElement.id"), "screen");
    // The hosted run needs DOS's date, which the first snapshot carries.
    await waitFor("the first snapshot", () => page.latestSnap(), TIMEOUT);
    const toMenu = (Date.now() - started) / 1000;
    const sent = page.requests.filter((r) => r.path !== "/QSNAP.COM");
    console.log(`first visit: ${sent.reduce((n, r) => n + r.bytes, 0)} bytes in ` +
                `${sent.length} requests (${sent.filter((r) => r.encoding).length} compressed), ` +
                `the menu after ${toMenu.toFixed(1)} s`);
    assert.ok(sent.some((r) => r.path === "/emulators/wdosbox.wasm" && r.encoding),
              "the emulator comes compressed");

    // Fit, before anything is clicked.
    const box = await page.box("#screen");
    const keys = await page.box("#keys");
    assert.ok(box.width >= 720 && box.left >= 0 && box.right <= 1366 && box.top >= 0,
              "the screen shows 80 columns of at least 9 pixels: " + JSON.stringify(box));
    assert.ok(keys.bottom <= 768, "the lines of keys fit below: " + JSON.stringify(keys));
    assert.equal(await page.evaluate("document.getElementById('keybar').hidden"), true,
                 "no key bar without a touch screen");

    const hosted = hostedScreens(page.snaps[0].date);
    for (const [i, step] of STEPS.entries()) {
      await page.type(step.keys);
      if (step.label) {
        await page.expectLabel(hosted.label);
        const label = await page.box("#label");
        const screen = await page.box("#screen");
        assert.ok(label.left >= screen.right && screen.width >= 720,
                  "the label beside the screen: " + JSON.stringify({ label, screen }));
      }
      await page.type(step.dos || "");
      await page.expectScreen(hosted.screens[i], step.name);
      if (i === AT_START || step.label) await page.expectFrame(step.name);
      if (i === AT_START && process.env.QUARLO_WEB_SHOT)
        await page.screenshot(process.env.QUARLO_WEB_SHOT);
      if (step.shot) await page.shot(step.shot);
    }

    // Y on a German keyboard, where a US one has Z.
    await page.type("<de:y>");
    const rc = await waitFor("the menu to end", () => page.evaluate(`quarlodeck.ci.fsTree()
      .then((t) => t.nodes.some((n) => n.name === "RC.TXT"))
      .then((found) => found && quarlodeck.ci.fsReadFile("RC.TXT")).then((b) => b && Array.from(b))`),
      TIMEOUT);
    assert.equal(Buffer.from(rc).toString().trim(), "0", "QUARLO ended with 0");
    await page.shot("prompt");

    // The edit is kept in the browser, and Restart boots the diskette as it stands.
    const edited = await waitFor("the edited diskette kept", async () => {
      const image = await page.storedImage();
      return image && image.includes("Web entry") && image;
    }, 10000);
    assert.ok(edited.includes(hosted.label), "the printed label is on the kept diskette");
    const downloads = mkdtempSync(join(tmpdir(), "quarlo-download-"));
    try {
      await page.browser.guard(page.client.Browser.setDownloadBehavior({
        behavior: "allow", downloadPath: downloads }), "downloads");
      await page.click("#download");
      const file = join(downloads, "quarlodeck.img");
      await waitFor("the download", () => existsSync(file) && statSync(file).size === edited.length,
                    10000);
      assert.ok(readFileSync(file).equals(edited), "the download is the diskette as it stands");
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }
    assert.equal(edited.length, 1474560);
    await page.click("#restart");
    await page.started();
    await page.expectScreen(hosted.screens[EDITED], "the menu after Restart");
    await page.shot("restart");

    // A reload starts the kept diskette; Reset the shipped one, and forgets the edit.
    await page.browser.guard(page.client.Page.reload({}), "reload");
    await page.started({ reloaded: true });
    await page.expectScreen(hosted.screens[EDITED], "the menu after a reload");
    await page.evaluate("quarlodeck.reset()");
    await page.started();
    await page.expectScreen(hosted.screens[AT_START], "the menu after Reset");
    assert.equal(await page.storedImage(), undefined, "nothing kept after Reset");

    // A click on the maintenance line opens the maintenance screen.
    const at = page.findOnScreen("F9- Update Menu");
    const { x, y } = await page.cell(at.col + 4, at.row);
    await page.browser.guard(click(page.client, x, y), "a click");
    await page.expectScreen(hosted.screens[MAINTENANCE], "the maintenance screen after a click");

    // Full screen: the button, and F11 back.
    await page.click("#fullscreen");
    await waitFor("full screen", () => page.evaluate("document.fullscreenElement?.id === 'pc'"),
                  10000);
    await page.type("<F11>");
    await waitFor("full screen left", () => page.evaluate("document.fullscreenElement === null"),
                  10000);
  });
});

test("on a phone the screen takes the width and the key bar types", { timeout: 600000 },
     async () => {
  await withPage({ width: 390, height: 844, scale: 2, touch: true }, async (page) => {
    await page.open();
    await waitFor("the first snapshot", () => page.latestSnap(), TIMEOUT);
    const hosted = hostedScreens(page.snaps[0].date);
    await page.expectScreen(hosted.screens[AT_START], "the menu at start");
    await page.expectFrame("the menu at start");
    await page.shot("menu");

    const screen = await page.box("#screen");
    assert.ok(screen.width >= 370 && screen.right <= 390 &&
              Math.abs(screen.height - screen.width * 3 / 4) < 2,
              "the screen takes the width at 4:3: " + JSON.stringify(screen));
    assert.equal(await page.evaluate("document.getElementById('keybar').hidden"), false);
    const bar = await page.box("#keybar");
    const f9 = await page.box('#keybar [data-key="F9"]');
    assert.ok(bar.top >= screen.bottom && bar.bottom <= 844 && f9.height >= 44,
              "the key bar below the screen, for a finger: " + JSON.stringify({ bar, f9 }));

    await page.tap('#keybar [data-key="F9"]');
    await page.expectScreen(hosted.screens[MAINTENANCE], "the maintenance screen from the key bar");
    await page.shot("f9");
    // The phone's own keyboard types as text.
    await page.tap("#type");
    assert.equal(await page.evaluate("document.activeElement.id"), "typing");
    const text = hostedKeys(STEPS[EDITING].keys);
    await page.browser.guard(page.client.Input.insertText({ text }), "text");
    await page.expectScreen(hosted.screens[EDITING], "an entry typed on the soft keyboard");
    await page.tap('#keybar [data-key="Escape"]');
    await page.expectScreen(hosted.screens[AT_START], "the menu again from the key bar");
    await page.shot("keybar");

    // A finger on entry G prints the label, which comes into sight.
    const at = page.findOnScreen("G - ");
    const { x, y } = await page.cell(at.col, at.row);
    await page.browser.guard(tap(page.client, x, y), "a tap");
    await page.expectLabel(hosted.label);
    await page.shot("label");
    await page.tap('#keybar [data-char="y"]');  // PAUSE's key
    await page.expectScreen(withPointer(hosted.screens[1], at),
                            "the menu after printing the label");

    await page.tap("#restart");
    await page.started();
    await page.expectScreen(hosted.screens[AT_START], "the menu after Restart");
    await page.shot("restart");
  });
});

test("opened as a file, the page says how to serve it", { timeout: 120000 }, async () => {
  const browser = await launch(process.env.QUARLO_CHROMIUM);
  try {
    await browser.guard(browser.client.Page.navigate({
      url: pathToFileURL(join(WEB, "index.html")).href }), "navigate");
    const text = await waitFor("the notice", () => browser.evaluate(
      "document.readyState === 'complete' && document.getElementById('status').textContent"),
      TIMEOUT);
    assert.match(text, /served .*scripts\/web serve/);
  } finally {
    await browser.close();
  }
});
