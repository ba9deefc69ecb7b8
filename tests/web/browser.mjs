// Headless Chromium for the page's test: a private profile, no network but
// the loopback address, driven over the DevTools protocol.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const require = createRequire(join(process.env.QUARLO_NODE_MODULES, "x.js"));
const CDP = require("chrome-remote-interface");

export async function waitFor(what, probe, timeoutMs) {
  if (process.env.QUARLO_WEB_DEBUG) console.error(new Date().toISOString(), "waiting for", what);
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await sleep(100);
  }
}

// Helpers of a browser just ended may still write into its profile.
function removeProfile(profile) {
  rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

// The last lines of Chromium's output, and what they mean when it is known.
function ending(log) {
  const tail = log.trim().split("\n").slice(-8).join("\n");
  if (/No usable sandbox/.test(log))
    return "Chromium found no usable sandbox: as a user it needs unprivileged user namespaces " +
           "(which a chroot refuses) or the setuid helper from the chromium-sandbox package " +
           "(scripts/deps browser installs it). Its last lines:\n" + tail;
  return "Its last lines:\n" + tail;
}

export async function launch(chromium) {
  const profile = mkdtempSync(join(tmpdir(), "quarlo-chromium-"));
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--user-data-dir=" + profile, "--remote-debugging-port=0", "--window-size=1280,800",
    // Any name fails to resolve, and all but the loopback address (which a
    // proxy never takes) goes to a proxy that is not there.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    "--proxy-server=127.0.0.1:9",
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  args.push("about:blank");
  // Its own process group, so that its helpers end with it; its temporary
  // files in the profile, which goes with it.
  const child = spawn(chromium, args, {
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
    env: { ...process.env, TMPDIR: profile },
  });
  const end = (signal) => {
    try {
      process.kill(-child.pid, signal);
    } catch {}
  };
  let log = "";
  child.stderr.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  let client;
  try {
    const port = await waitFor("Chromium's DevTools port", () => {
      if (child.exitCode !== null || child.signalCode !== null)
        throw new Error(`Chromium ended at once (${child.exitCode ?? child.signalCode}). ` +
                        ending(log));
      try {
        return Number(readFileSync(join(profile, "DevToolsActivePort"), "utf8").split("\n")[0]);
      } catch {
        return 0;
      }
    }, 30000);
    const targets = await CDP.List({ host: "127.0.0.1", port });
    const page = targets.find((t) => t.type === "page");
    client = await CDP({ host: "127.0.0.1", port, target: page });
  } catch (error) {
    end("SIGKILL");
    await exited;
    removeProfile(profile);
    throw error;
  }
  // A call that Chromium's end or a minute's silence turns into an error.
  const gone = exited.then((code) => {
    throw new Error(`Chromium ended (${code}). ${ending(log)}`);
  });
  gone.catch(() => {});
  function guard(promise, what) {
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error("no answer from Chromium to " + what)), 60000);
    });
    return Promise.race([promise, gone, late]).finally(() => clearTimeout(timer));
  }
  return {
    client,
    guard,
    // Evaluates an expression in the page and returns its value.
    async evaluate(expression) {
      const { result, exceptionDetails } = await guard(client.Runtime.evaluate({
        expression, awaitPromise: true, returnByValue: true }), expression.slice(0, 60));
      if (exceptionDetails) throw new Error(expression + ": " + JSON.stringify(exceptionDetails));
      return result.value;
    },
    async close() {
      await client.close().catch(() => {});
      end("SIGTERM");
      const timer = setTimeout(() => end("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
      end("SIGKILL");  // helpers that outlived the browser
      removeProfile(profile);
    },
  };
}

// What Chromium needs to type one key: DOM key and code, the Windows key
// code, and the text a character key makes.
const SPECIAL = {
  "<Esc>": ["Escape", "Escape", 27], "<Enter>": ["Enter", "Enter", 13, "\r"],
  "<Tab>": ["Tab", "Tab", 9], "<Up>": ["ArrowUp", "ArrowUp", 38],
  "<Down>": ["ArrowDown", "ArrowDown", 40],
};
for (let i = 1; i <= 12; i++) SPECIAL[`<F${i}>`] = [`F${i}`, `F${i}`, 111 + i];
const PUNCTUATION = { " ": ["Space", 32], "~": ["Backquote", 192, true], "-": ["Minus", 189],
                      ".": ["Period", 190], ",": ["Comma", 188] };

// Some characters as a German layout types them ("<de:/>"): the key's
// place, its Windows key code, and Shift.
const GERMAN = { y: ["KeyZ", 89, false], "/": ["Digit7", 55, true],
                 "+": ["BracketRight", 187, false] };

function keyEvents(key) {
  const german = /^<de:(.)>$/.exec(key);
  if (german) {
    const ch = german[1];
    const [code, vk, shift] = GERMAN[ch];
    const modifiers = shift ? 8 : 0;
    return { down: { type: "keyDown", key: ch, code, windowsVirtualKeyCode: vk, text: ch,
                     modifiers },
             up: { type: "keyUp", key: ch, code, windowsVirtualKeyCode: vk, modifiers }, shift };
  }
  if (SPECIAL[key]) {
    const [name, code, vk, text] = SPECIAL[key];
    return { down: { type: text ? "keyDown" : "rawKeyDown", key: name, code,
                     windowsVirtualKeyCode: vk, text }, up: { type: "keyUp", key: name, code,
                     windowsVirtualKeyCode: vk }, shift: false };
  }
  let code, vk, shift = false;
  if (/[a-z]/i.test(key)) {
    code = "Key" + key.toUpperCase();
    vk = key.toUpperCase().charCodeAt(0);
    shift = key !== key.toLowerCase();
  } else if (/[0-9]/.test(key)) {
    code = "Digit" + key;
    vk = key.charCodeAt(0);
  } else if (PUNCTUATION[key]) {
    [code, vk, shift] = PUNCTUATION[key];
    shift = Boolean(shift);
  } else {
    throw new Error("no key for " + JSON.stringify(key));
  }
  return { down: { type: "keyDown", key, code, windowsVirtualKeyCode: vk, text: key,
                   modifiers: shift ? 8 : 0 },
           up: { type: "keyUp", key, code, windowsVirtualKeyCode: vk, modifiers: shift ? 8 : 0 },
           shift };
}

// A click of the mouse's left button, and a finger's tap, at x, y.
export async function click(client, x, y) {
  await client.Input.dispatchMouseEvent({ type: "mouseMoved", x, y });
  await sleep(50);
  await client.Input.dispatchMouseEvent({ type: "mousePressed", x, y, button: "left", clickCount: 1 });
  await sleep(80);
  await client.Input.dispatchMouseEvent({ type: "mouseReleased", x, y, button: "left", clickCount: 1 });
}
export async function tap(client, x, y) {
  await client.Input.dispatchTouchEvent({ type: "touchStart", touchPoints: [{ x, y }] });
  await sleep(80);
  await client.Input.dispatchTouchEvent({ type: "touchEnd", touchPoints: [] });
}

// Splits a key script ("kWeb<Tab><F2><de:y>") into keys.
export function keysOf(script) {
  return script.match(/<[^>]+>|./g) || [];
}

// Types the keys of a script, each pressed and released as a person would.
export async function type(client, script) {
  const shiftKey = { key: "Shift", code: "ShiftLeft", windowsVirtualKeyCode: 16 };
  for (const key of keysOf(script)) {
    const { down, up, shift } = keyEvents(key);
    if (shift) await client.Input.dispatchKeyEvent({ type: "rawKeyDown", ...shiftKey, modifiers: 8 });
    await client.Input.dispatchKeyEvent(down);
    await sleep(30);
    await client.Input.dispatchKeyEvent(up);
    if (shift) await client.Input.dispatchKeyEvent({ type: "keyUp", ...shiftKey });
    await sleep(30);
  }
}
