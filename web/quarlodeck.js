// The page's PC: DOSBox in a worker with the diskette image on A: (where
// the label is printed too), the page's own folder as C:, and the menu
// started at once. boot.json says which files and which start-up lines.
// The diskette as the visitor left it is kept in the browser (IndexedDB)
// and started again on the next visit, until Reset.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d");
  const typing = $("typing");
  const keybar = $("keybar");
  const progress = $("progress");

  // The emulator's key numbers, which follow GLFW's, by DOM key code (the
  // key's place on a US keyboard).
  const KEYS = {
    Escape: 256, Enter: 257, Tab: 258, Backspace: 259, Insert: 260, Delete: 261,
    ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266,
    PageDown: 267, Home: 268, End: 269, CapsLock: 280, ScrollLock: 281, NumLock: 282,
    PrintScreen: 283, Pause: 284, Space: 32, Quote: 39, Comma: 44, Minus: 45,
    Period: 46, Slash: 47, Semicolon: 59, Equal: 61, BracketLeft: 91, Backslash: 92,
    BracketRight: 93, Backquote: 96, IntlBackslash: 348,
    ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, ShiftRight: 344, ControlRight: 345,
    AltRight: 346, NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332,
    NumpadSubtract: 333, NumpadAdd: 334, NumpadEnter: 335,
  };
  for (let i = 0; i < 26; i++) KEYS["Key" + String.fromCharCode(65 + i)] = 65 + i;
  for (let i = 0; i < 10; i++) {
    KEYS["Digit" + i] = 48 + i;
    KEYS["Numpad" + i] = 320 + i;
  }
  for (let i = 1; i <= 12; i++) KEYS["F" + i] = 289 + i;
  const SHIFT = [KEYS.ShiftLeft, KEYS.ShiftRight];
  const CTRL_ALT = [KEYS.ControlLeft, KEYS.ControlRight, KEYS.AltLeft, KEYS.AltRight];

  // Each character of the PC's US keyboard: its key and whether Shift is
  // down. Characters go to the PC as these, whatever the visitor's layout.
  const CHARS = { " ": [KEYS.Space, false] };
  for (let i = 0; i < 26; i++) {
    CHARS[String.fromCharCode(97 + i)] = [65 + i, false];
    CHARS[String.fromCharCode(65 + i)] = [65 + i, true];
  }
  for (let i = 0; i < 10; i++) {
    CHARS[String(i)] = [48 + i, false];
    CHARS[")!@#$%^&*("[i]] = [48 + i, true];
  }
  for (const [plain, shifted, code] of [
    ["`", "~", "Backquote"], ["-", "_", "Minus"], ["=", "+", "Equal"],
    ["[", "{", "BracketLeft"], ["]", "}", "BracketRight"], ["\\", "|", "Backslash"],
    [";", ":", "Semicolon"], ["'", '"', "Quote"], [",", "<", "Comma"], [".", ">", "Period"],
    ["/", "?", "Slash"]]) {
    CHARS[plain] = [KEYS[code], false];
    CHARS[shifted] = [KEYS[code], true];
  }

  const pc = { ci: null, runs: 0, label: null, labelTime: null, image: null, shipped: null,
               boot: null };
  window.quarlodeck = pc;

  function say(text) {
    $("status").textContent = text;
  }

  // ---- The browser's store: the diskette as it stands ----

  const STORE = "diskette";
  function store() {
    return new Promise((resolve, reject) => {
      const open = indexedDB.open("quarlodeck", 1);
      open.onupgradeneeded = () => open.result.createObjectStore(STORE);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
  }
  async function stored(action, ...args) {
    const db = await store();
    try {
      return await new Promise((resolve, reject) => {
        const t = db.transaction(STORE, action === "get" ? "readonly" : "readwrite");
        const request = t.objectStore(STORE)[action](...args);
        t.oncomplete = () => resolve(request.result);
        t.onerror = t.onabort = () => reject(t.error);
      });
    } finally {
      db.close();
    }
  }
  const IMAGE_KEY = "image";
  pc.storedImage = () => stored("get", IMAGE_KEY).catch(() => undefined);

  function same(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // The image as DOSBox now holds it; null while no PC runs.
  async function currentImage() {
    if (!pc.ci) return pc.image;
    try {
      return await pc.ci.fsReadFile(pc.boot.image);
    } catch {
      return pc.image;
    }
  }

  // Keeps the image whenever it differs from the one kept (or shipped),
  // and shows the label when one more has been printed onto it.
  let saving = null;
  function save() {
    saving = (saving || Promise.resolve()).then(async () => {
      const image = await currentImage();
      if (!image || same(image, pc.image)) return;
      pc.image = image;
      const label = fatFile(image, pc.boot.label);
      if (label && !same(label, labelAtStart) && !same(label, pc.label))
        showLabel(label, new Date());
      if (same(image, pc.shipped)) await stored("delete", IMAGE_KEY);
      else await stored("put", image, IMAGE_KEY);
    }).catch((error) => say("This browser did not keep the diskette: " + error.message));
    return saving;
  }

  // ---- Loading, with progress ----

  const loading = {};
  function showProgress() {
    let done = 0, total = 0;
    for (const { got, size } of Object.values(loading)) {
      done += Math.min(got, size);
      total += size;
    }
    progress.hidden = done >= total;
    progress.value = total ? done / total : 0;
    if (done < total) say(`Loading the PC: ${Math.floor((100 * done) / total)} %`);
  }
  // The emulator fetches its own files; its requests report here.
  const open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    const name = Object.keys(pc.boot?.sizes || {}).find((n) => String(url).endsWith(n));
    if (name) {
      loading[name] = { got: 0, size: pc.boot.sizes[name] };
      this.addEventListener("progress", (e) => {
        loading[name].got = e.loaded;
        showProgress();
      });
      this.addEventListener("loadend", () => {
        loading[name].got = loading[name].size;
        showProgress();
      });
    }
    return open.call(this, method, url, ...rest);
  };

  async function fetchBytes(path) {
    const response = await fetch(path);
    if (!response.ok) throw new Error(path + ": " + response.status + " " + response.statusText);
    const size = pc.boot?.sizes?.[path];
    if (!size || !response.body) return new Uint8Array(await response.arrayBuffer());
    loading[path] = { got: 0, size };
    const reader = response.body.getReader();
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      loading[path].got += value.length;
      showProgress();
    }
    const bytes = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length;
    }
    loading[path].got = size;
    showProgress();
    return bytes;
  }

  // ---- The PC ----

  function dosboxConf(autoexec) {
    return [
      "[sdl]", "autolock=false",
      "[dosbox]", "machine=svga_s3", "memsize=16",
      "[cpu]", "core=auto", "cycles=max",
      "[mixer]", "nosound=true",
      "[speaker]", "pcspeaker=false",
      "[autoexec]", ...autoexec, "",
    ].join("\n");
  }

  // The emulator's clock does not start at the browser's date.
  function today() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `@DATE ${two(d.getMonth() + 1)}-${two(d.getDate())}-${d.getFullYear()}`;
  }

  // Frames arrive as RGB or RGBA rows; the canvas takes RGBA.
  function showFrames(ci) {
    let image = null;
    function resize(width, height) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
    }
    resize(ci.width() || 720, ci.height() || 400);
    ci.events().onFrameSize(resize);
    ci.events().onFrame((rgb, rgba) => {
      if (ci !== pc.ci) return;
      const out = image.data;
      if (rgba) {
        out.set(rgba.subarray(0, out.length));
      } else if (rgb) {
        for (let i = 0, j = 0; j < out.length && i + 2 < rgb.length; i += 3, j += 4) {
          out[j] = rgb[i];
          out[j + 1] = rgb[i + 1];
          out[j + 2] = rgb[i + 2];
          out[j + 3] = 255;
        }
      } else {
        return;
      }
      context.putImageData(image, 0, 0);
    });
  }

  let labelAtStart = null;
  async function run(image) {
    const files = [{ path: pc.boot.image, contents: image.slice() }];
    for (const path of pc.boot.files) {
      if (path !== pc.boot.image)
        files.push({ path: path.split("/").pop(), contents: await fetchBytes(path) });
    }
    emulators.pathPrefix = "emulators/";
    const ci = await emulators.dosboxWorker([
      { dosboxConf: dosboxConf([today(), ...pc.boot.autoexec]),
        jsdosConf: { version: emulators.version } },
      ...files,
    ]);
    pc.ci = ci;
    pc.runs++;
    pc.image = image;
    showFrames(ci);
    labelAtStart = fatFile(image, pc.boot.label);
    progress.hidden = true;
    say("Running. Click the screen if it has lost the keyboard.");
  }

  async function stop() {
    const ci = pc.ci;
    if (!ci) return;
    releaseAll();
    pc.ci = null;
    await ci.exit().catch(() => {});
  }

  let busy = false;
  async function exclusive(what, action) {
    if (busy) return;
    busy = true;
    try {
      await action();
    } catch (error) {
      say(what + " failed: " + error.message);
    } finally {
      busy = false;
      canvas.focus();
    }
  }
  pc.restart = () => exclusive("Restart", async () => {
    say("Restarting the PC from the diskette as it stands…");
    await save();
    const image = pc.image;
    await stop();
    await run(image);
  });
  pc.reset = () => exclusive("Reset", async () => {
    say("Starting the PC from the diskette as shipped…");
    await stop();
    await saving;  // a save begun before must not put the old image back
    await stored("delete", IMAGE_KEY).catch(() => {});
    if (!pc.shipped) pc.shipped = await fetchBytes(pc.boot.image);
    await run(pc.shipped);
  });
  $("restart").addEventListener("click", pc.restart);
  $("reset").addEventListener("click", () => {
    if (confirm("Throw your edits away and start again from the diskette as shipped?")) pc.reset();
  });
  $("download").addEventListener("click", async () => {
    await save();
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([pc.image], { type: "application/octet-stream" }));
    link.download = "quarlodeck.img";
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });
  setInterval(() => pc.ci && !busy && save(), 1000);
  document.addEventListener("visibilitychange", () => document.hidden && pc.ci && save());

  // ---- Keys ----

  // What the PC holds down, and which PC key each held DOM key pressed.
  const down = new Set();
  const pressedBy = new Map();
  let clock = 0;
  function send(code, pressed) {
    const ci = pc.ci;
    if (!ci) return;
    if (pressed) down.add(code);
    else down.delete(code);
    // Keys sent together keep their order, a little apart.
    clock = Math.max(clock + 8, Date.now());
    if (ci.addKey) ci.addKey(code, pressed, clock - (ci.startedAt || 0));
    else ci.sendKeyEvent(code, pressed);
  }
  function releaseAll() {
    for (const code of down) send(code, false);
    down.clear();
    pressedBy.clear();
  }
  // One character typed: its key, with Shift as the character wants and
  // Ctrl and Alt (AltGr) let go of meanwhile, then the PC's state as it was.
  function tapChar(ch) {
    const [code, shift] = CHARS[ch];
    const held = [...down].filter((c) => SHIFT.includes(c) || CTRL_ALT.includes(c));
    const heldShift = held.some((c) => SHIFT.includes(c));
    for (const c of held) if (!SHIFT.includes(c) || !shift) send(c, false);
    if (shift && !heldShift) send(KEYS.ShiftLeft, true);
    send(code, true);
    send(code, false);
    if (shift && !heldShift) send(KEYS.ShiftLeft, false);
    for (const c of held) if (!down.has(c)) send(c, true);
  }
  function tapKey(code) {
    send(code, true);
    send(code, false);
  }

  function keyDown(event) {
    if (event.code === "F11") {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    const ch = event.key;
    const numpad = event.code.startsWith("Numpad");
    // AltGr and dead keys only make characters; a character the PC's
    // keyboard has not would come out as another.
    if (ch === "AltGraph" || ch === "Dead" || (ch.length === 1 && !numpad && !CHARS[ch])) {
      event.preventDefault();
      return;
    }
    const byChar = CHARS[ch] !== undefined && !numpad;
    const code = KEYS[event.code];
    if (!byChar && code === undefined) return;
    event.preventDefault();
    if (!byChar) {
      pressedBy.set(event.code, code);
      send(code, true);
      return;
    }
    const [charCode, shift] = CHARS[ch];
    const altGr = event.getModifierState("AltGraph");
    const shiftHeld = SHIFT.some((c) => down.has(c));
    if (shift === shiftHeld && !altGr) {
      // As the PC's own key: held while the visitor holds it.
      pressedBy.set(event.code, charCode);
      send(charCode, true);
    } else {
      tapChar(ch);
    }
  }
  function keyUp(event) {
    const code = pressedBy.get(event.code);
    if (code === undefined) return;
    event.preventDefault();
    pressedBy.delete(event.code);
    send(code, false);
  }
  for (const target of [canvas, typing]) {
    target.addEventListener("keydown", keyDown);
    target.addEventListener("keyup", keyUp);
  }
  // Keys held while the focus leaves would stay down in the PC.
  window.addEventListener("blur", releaseAll);
  canvas.addEventListener("blur", () => document.activeElement !== typing && releaseAll());

  // The soft keyboard's letters arrive as text.
  typing.addEventListener("input", (event) => {
    if (event.inputType === "deleteContentBackward") tapKey(KEYS.Backspace);
    else if (event.inputType === "insertLineBreak") tapKey(KEYS.Enter);
    else for (const ch of event.data || "") if (CHARS[ch]) tapChar(ch);
    typing.value = "";
  });

  // The key bar: a press on a button is a key typed; the focus stays.
  keybar.addEventListener("pointerdown", (event) => {
    const button = event.target.closest("button");
    if (!button) return;
    event.preventDefault();
    if (button.id === "type") {
      typing.focus();
    } else if (button.dataset.key) {
      tapKey(KEYS[button.dataset.key]);
    } else if (button.dataset.char) {
      tapChar(button.dataset.char);
    }
  });
  keybar.addEventListener("click", (event) => event.preventDefault());
  function showKeys(shown) {
    keybar.hidden = !shown;
    $("showkeys").setAttribute("aria-pressed", String(shown));
  }
  showKeys(matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0);
  $("showkeys").addEventListener("click", () => {
    showKeys(keybar.hidden);
    canvas.focus();
  });

  // ---- The mouse: the pointer on the screen is the PC's ----

  function pointerAt(event) {
    const r = canvas.getBoundingClientRect();
    const border = canvas.clientLeft;
    const x = (event.clientX - r.left - border) / (r.width - 2 * border);
    const y = (event.clientY - r.top - border) / (r.height - 2 * border);
    pc.ci?.sendMouseMotion(Math.min(Math.max(x, 0), 1), Math.min(Math.max(y, 0), 1));
  }
  // DOSBox's buttons: 0 left, 1 right, 2 middle.
  const BUTTONS = { 0: 0, 1: 2, 2: 1 };
  canvas.addEventListener("pointermove", pointerAt);
  canvas.addEventListener("pointerdown", (event) => {
    canvas.focus();
    event.preventDefault();
    pointerAt(event);
    if (BUTTONS[event.button] !== undefined) pc.ci?.sendMouseButton(BUTTONS[event.button], true);
  });
  canvas.addEventListener("pointerup", (event) => {
    pointerAt(event);
    if (BUTTONS[event.button] !== undefined) pc.ci?.sendMouseButton(BUTTONS[event.button], false);
  });
  canvas.addEventListener("contextmenu", (event) => event.preventDefault());

  // ---- Full screen ----

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else $("pc").requestFullscreen?.().catch(() => {});
    canvas.focus();
  }
  $("fullscreen").addEventListener("click", toggleFullscreen);

  // ---- The label ----

  // A file of the image's root folder (FAT12), or null.
  function fatFile(image, name) {
    const [base, ext = ""] = name.toUpperCase().split(".");
    const wanted = base.padEnd(8) + ext.padEnd(3);
    const word = (at) => image[at] | (image[at + 1] << 8);
    const sector = word(11), perCluster = image[13], reserved = word(14);
    const rootEntries = word(17), perFat = word(22);
    if (!sector || !perCluster) return null;
    const fat = reserved * sector;
    const root = fat + image[16] * perFat * sector;
    const data = root + Math.ceil((rootEntries * 32) / sector) * sector;
    const clusterBytes = perCluster * sector;
    for (let at = root; at < root + rootEntries * 32 && image[at] !== 0; at += 32) {
      if (image[at] === 0xe5 || image[at + 11] & 0x18) continue;
      if (String.fromCharCode(...image.subarray(at, at + 11)) !== wanted) continue;
      const size = (word(at + 28) | (word(at + 30) << 16)) >>> 0;
      const bytes = new Uint8Array(size);
      let cluster = word(at + 26), got = 0;
      for (let hops = 0; got < size && cluster >= 2 && cluster < 0xff0 && hops < 4096; hops++) {
        const from = data + (cluster - 2) * clusterBytes;
        const part = image.subarray(from, from + Math.min(clusterBytes, size - got));
        bytes.set(part, got);
        got += part.length;
        const pair = word(fat + Math.floor((cluster * 3) / 2));
        cluster = cluster & 1 ? pair >> 4 : pair & 0xfff;
      }
      return got === size ? bytes : null;
    }
    return null;
  }

  function showLabel(bytes, when) {
    pc.label = bytes;
    pc.labelTime = when;
    $("label-text").textContent = printable(bytes);
    $("label-time").textContent = "(printed at " + when.toLocaleTimeString() + ")";
    $("label").hidden = false;
    document.body.classList.add("labelled");
    const box = $("label").getBoundingClientRect();
    if (box.top >= innerHeight || box.bottom <= 0)
      $("label").scrollIntoView({ block: "nearest", behavior: "smooth" });
  }

  // The label's bytes as text: CR LF lines, printer control codes dropped.
  function printable(bytes) {
    let text = "";
    for (const b of bytes) {
      if (b === 10 || (b >= 32 && b < 127)) text += String.fromCharCode(b);
      else if (b === 12) text += "\n";
    }
    return text;
  }

  // ---- Start ----

  async function start() {
    if (location.protocol === "file:") {
      say("This page runs only when served over HTTP, not opened as a file: in the " +
          "source tree, run scripts/web serve and open http://127.0.0.1:8080/ instead.");
      return;
    }
    say("Loading the PC…");
    const response = await fetch("boot.json");
    if (!response.ok) throw new Error("boot.json: " + response.status);
    pc.boot = await response.json();
    const kept = await pc.storedImage();
    if (kept) pc.shipped = null;
    const image = kept || (pc.shipped = await fetchBytes(pc.boot.image));
    await run(image);
    if (kept) say("Running the diskette as you left it (Reset gives the one shipped).");
    canvas.focus();
    if (!pc.shipped) pc.shipped = await fetchBytes(pc.boot.image);
  }

  canvas.focus();
  start().catch((error) => say("The PC did not start: " + error.message));
})();
