// The web page in headless Chromium: the diskette's menu starts at once with
// the keyboard on the emulated screen, keys typed into the page act as on
// the hosted programs (screens compared cell for cell, the frame's colours
// cell by cell), the printed label shows in the page, and every request
// stays on the page's own server.
//   QUARLO_WEB_DIR (build-web), QUARLO_DOS_DIR (QSNAP.COM), QUARLO_BIN_DIR
//   (the hosted programs), QUARLO_CHROMIUM, QUARLO_NODE_MODULES
//   (chrome-remote-interface); QUARLO_WEB_SHOT: where to keep a screenshot;
//   QUARLO_WEB_DEBUG: say what is awaited when.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { serve } from "../../web/serve.mjs";
import { launch, type, waitFor } from "./browser.mjs";
import { difference, frameDifference, fromSnap, runHosted, SNAP_SIZE } from "./screens.mjs";

const WEB = process.env.QUARLO_WEB_DIR;
const DISK = join(WEB, "disk");
const TIMEOUT = Number(process.env.QUARLO_WEB_TIMEOUT || 90000);

// The scenario: keys typed into the page, and the same keys for the hosted
// menu. `dos` types more on the DOS side only: PAUSE after an entry waits
// there for a key, while on the hosted side the DOS commands fail at once.
const STEPS = [
  { name: "the menu at start", keys: "" },
  { name: "the menu after printing the label", keys: "g", label: true, dos: " ", hosted: " " },
  { name: "the maintenance screen", keys: "<F9>" },
  { name: "an entry being edited", keys: "kWeb entry" },
  { name: "the entry stored", keys: "<Tab>VER~PAUSE<F2>" },
  { name: "the menu with the new entry", keys: "<Esc>" },
  { name: "the exit question", keys: "<Esc>" },
];

// Boot lines for the test: QSNAP before the menu, and a file that says the
// menu ended with status 0.
function testBoot() {
  const boot = JSON.parse(readFileSync(join(WEB, "boot.json"), "utf8"));
  const last = boot.autoexec.length - 1;
  boot.files.push("QSNAP.COM");
  boot.autoexec.splice(last, 0, "C:\\QSNAP");
  boot.autoexec.push("IF ERRORLEVEL 1 GOTO failed", "ECHO 0>C:\\RC.TXT", "GOTO done",
                     ":failed", "ECHO 1>C:\\RC.TXT", ":done");
  return JSON.stringify(boot);
}

test("the page runs the diskette's menu as the hosted menu runs", { timeout: 600000 }, async () => {
  const requests = [];
  const server = await serve(WEB, {
    overlay: {
      "/boot.json": testBoot(),
      "/QSNAP.COM": readFileSync(join(process.env.QUARLO_DOS_DIR, "QSNAP.COM")),
    },
    onRequest: (path, status) => requests.push(`${status} ${path}`),
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch(process.env.QUARLO_CHROMIUM);
  const { client } = browser;
  const pageUrls = [];
  const consoleLog = [];
  async function screenshot(path) {
    const shot = await browser.guard(client.Page.captureScreenshot({ format: "png" }),
                                     "a screenshot");
    writeFileSync(path, Buffer.from(shot.data, "base64"));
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
  try {
    client.Network.requestWillBeSent(({ request }) => pageUrls.push(request.url));
    client.Runtime.consoleAPICalled(({ type, args }) =>
      consoleLog.push(type + ": " + args.map((a) => a.value ?? a.description).join(" ")));
    client.Runtime.exceptionThrown(({ exceptionDetails }) =>
      consoleLog.push("exception: " + JSON.stringify(exceptionDetails)));
    await browser.guard(client.Network.enable(), "Network");
    await browser.guard(client.Page.enable(), "Page");
    await browser.guard(client.Runtime.enable(), "Runtime");
    // A laptop's display.
    await browser.guard(client.Emulation.setDeviceMetricsOverride({
      width: 1366, height: 768, deviceScaleFactor: 1, mobile: false }), "the window size");
    await browser.guard(client.Page.navigate({ url: origin + "/index.html" }), "navigate");
    await waitFor("the PC to start", () => browser.evaluate("Boolean(window.quarlodeck)"),
                  TIMEOUT).catch(async (error) => {
      const status = await browser.evaluate("document.getElementById('status').textContent");
      throw new Error(`${error.message}: "${status}"\n${consoleLog.join("\n")}\n` +
                      requests.join("\n"));
    });

    // Focus and fit, before anything is clicked.
    assert.equal(await browser.evaluate("document.activeElement.id"), "screen");
    const box = await browser.evaluate(`(() => {
      const s = document.getElementById("screen").getBoundingClientRect();
      const k = document.getElementById("keys").getBoundingClientRect();
      return { left: s.left, right: s.right, top: s.top, width: s.width, keysBottom: k.bottom };
    })()`);
    assert.ok(box.width >= 720 && box.left >= 0 && box.right <= 1366 && box.top >= 0,
              "the screen shows 80 columns of at least 9 pixels: " + JSON.stringify(box));
    assert.ok(box.keysBottom <= 768, "the two lines of keys fit below: " + JSON.stringify(box));

    const snaps = [];
    async function latestSnap() {
      const names = await browser.evaluate(`quarlodeck.ci.fsTree().then((t) => t.nodes
        .filter((n) => /^SNAP\\d\\d\\.BIN$/.test(n.name)).map((n) => n.name).sort())`);
      for (let i = snaps.length; i < names.length; i++) {
        const bytes = await browser.evaluate(
          `quarlodeck.ci.fsReadFile("${names[i]}").then((b) => Array.from(b))`);
        assert.equal(bytes.length, SNAP_SIZE, names[i]);
        snaps.push(fromSnap(bytes));
      }
      return snaps[snaps.length - 1];
    }
    async function expectScreen(expected, name) {
      let why = "no snapshot yet";
      await expectWithin(name, async () => {
        const latest = await latestSnap();
        if (latest) why = difference(expected, latest);
        return latest && !why;
      }, TIMEOUT, () => `${name}: the page's screen is not the hosted one:\n${why}`);
    }

    // The hosted run needs DOS's date, which the first snapshot carries.
    await waitFor("the first snapshot", latestSnap, TIMEOUT);
    const files = {};
    for (const name of ["QUARLO.CFG", "QUAREDT.HLP"]) files[name] = readFileSync(join(DISK, name));
    let hostedKeys = "<Snap>";
    for (const s of STEPS.slice(1)) hostedKeys += s.keys + (s.hosted || "") + "<Snap>";
    const hosted = runHosted({ program: "quarlo", keys: hostedKeys + "y", files,
                               date: snaps[0].date });
    assert.equal(hosted.status, 0, "the hosted menu ended with 0");
    const label = runHosted({ program: "quarlbl", args: ["QUARLO.CFG", "N"], files,
                              date: snaps[0].date, lpt1: "LABEL.TXT" });
    assert.equal(label.status, 0, "the hosted label was printed");

    for (const [i, step] of STEPS.entries()) {
      await browser.guard(type(client, step.keys), "typing");
      if (step.label) {
        const shown = await waitFor("the label in the page", () => browser.evaluate(
          "quarlodeck.label && Array.from(quarlodeck.label)"), TIMEOUT);
        assert.deepEqual(Buffer.from(shown), label.files["LABEL.TXT"],
                         "the label is the hosted one, byte for byte");
        const text = await browser.evaluate("document.getElementById('label-text').textContent");
        assert.match(text, /\|\s+Quarlodeck on DOS\s+\|/);
        assert.equal(await browser.evaluate("document.getElementById('label').hidden"), false);
      }
      await browser.guard(type(client, step.dos || ""), "typing");
      await expectScreen(hosted.screens[i], step.name);
      if (i === 0 || step.label) {
        // What the page shows is what the snapshot holds, in colour.
        let why = "";
        await expectWithin("the frame", async () => {
          const f = await browser.evaluate(`(() => {
            const c = document.getElementById("screen");
            const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
            let s = ""; for (let i = 0; i < d.length; i += 8192)
              s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
            return { w: c.width, h: c.height, data: btoa(s) };
          })()`);
          why = frameDifference(snaps[snaps.length - 1], f.w, f.h, Buffer.from(f.data, "base64"));
          return !why;
        }, 20000, () => `${step.name}: the frame does not show the screen:\n${why}`);
      }
      if (i === 0 && process.env.QUARLO_WEB_SHOT) await screenshot(process.env.QUARLO_WEB_SHOT);
    }

    await browser.guard(type(client, "y"), "typing");
    const rc = await waitFor("the menu to end", () => browser.evaluate(`quarlodeck.ci.fsTree()
      .then((t) => t.nodes.some((n) => n.name === "RC.TXT"))
      .then((found) => found && quarlodeck.ci.fsReadFile("RC.TXT")).then((b) => b && Array.from(b))`),
      TIMEOUT);
    assert.equal(Buffer.from(rc).toString().trim(), "0", "QUARLO ended with 0");

    // Nothing but the page's own server, and nothing it lacks.
    const foreign = pageUrls.filter((u) => !u.startsWith(origin + "/") && !/^(data|blob):/.test(u));
    assert.deepEqual(foreign, [], "requests outside the page's server");
    assert.deepEqual(requests.filter((r) => !r.startsWith("200 ")), [], "failed requests");
    assert.ok(requests.includes("200 /emulators/wdosbox.wasm"), requests.join("\n"));
  } catch (error) {
    // What the page showed, to look at.
    if (process.env.QUARLO_WEB_SHOT)
      await screenshot(process.env.QUARLO_WEB_SHOT.replace(/\.png$/, "-failed.png")).catch(() => {});
    throw error;
  } finally {
    server.close();
    server.closeAllConnections();
    await browser.close();
  }
});
