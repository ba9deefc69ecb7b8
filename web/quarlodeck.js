// The page's PC: DOSBox in a worker with the diskette image on A:, the
// page's own folder as C: (where the label is printed), and the menu
// started at once. boot.json says which files and which start-up lines.
"use strict";

(function () {
  const canvas = document.getElementById("screen");
  const status = document.getElementById("status");
  const labelBox = document.getElementById("label");
  const labelText = document.getElementById("label-text");
  const context = canvas.getContext("2d");

  // DOM key codes (the key's place on a US keyboard) to the emulator's key
  // numbers, which follow GLFW's.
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

  function say(text) {
    status.textContent = text;
  }

  async function fetchBytes(path) {
    const response = await fetch(path);
    if (!response.ok) throw new Error(path + ": " + response.status + " " + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  }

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

  // Keys go to the PC while the screen has the focus; the browser keeps
  // none of those it knows (F1 help, F5 reload, Tab moving the focus).
  function takeKeys(ci) {
    const down = new Set();
    function key(event, pressed) {
      const code = KEYS[event.code];
      if (code === undefined) return;
      event.preventDefault();
      if (pressed) down.add(code);
      else if (!down.delete(code)) return;
      ci.sendKeyEvent(code, pressed);
    }
    canvas.addEventListener("keydown", (e) => key(e, true));
    canvas.addEventListener("keyup", (e) => key(e, false));
    // Keys held while the focus leaves would stay down in the PC.
    canvas.addEventListener("blur", () => {
      for (const code of down) ci.sendKeyEvent(code, false);
      down.clear();
    });
    canvas.addEventListener("mousedown", () => canvas.focus());
  }

  // Shows C:\LABEL.TXT whenever it has grown (QUARLBL appends to it).
  function watchLabel(ci, name) {
    let shown = -1;
    let busy = false;
    setInterval(async () => {
      if (busy) return;
      busy = true;
      try {
        const tree = await ci.fsTree();
        const node = (tree.nodes || []).find((n) => n.name === name && n.nodes === null);
        if (node && node.size !== shown) {
          const bytes = await ci.fsReadFile(name);
          shown = node.size;
          window.quarlodeck.label = bytes;
          labelText.textContent = cp437(bytes);
          labelBox.hidden = false;
        }
      } finally {
        busy = false;
      }
    }, 1000);
  }

  // The label's bytes as text: CR LF lines, printer control codes dropped.
  function cp437(bytes) {
    let text = "";
    for (const b of bytes) {
      if (b === 10 || (b >= 32 && b < 127)) text += String.fromCharCode(b);
      else if (b === 12) text += "\n";
    }
    return text;
  }

  // The emulator's clock does not start at the browser's date.
  function today() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `@DATE ${two(d.getMonth() + 1)}-${two(d.getDate())}-${d.getFullYear()}`;
  }

  async function start() {
    say("Loading the PC…");
    const boot = await (await fetch("boot.json")).json();
    const init = [];
    for (const path of boot.files) init.push({ path: path.split("/").pop(), contents: await fetchBytes(path) });
    emulators.pathPrefix = "emulators/";
    const ci = await emulators.dosboxWorker([
      { dosboxConf: dosboxConf([today(), ...boot.autoexec]), jsdosConf: { version: emulators.version } },
      ...init,
    ]);
    window.quarlodeck = { ci, label: null };
    showFrames(ci);
    takeKeys(ci);
    watchLabel(ci, boot.label);
    canvas.focus();
    say("Running. Click the screen if it has lost the keyboard.");
  }

  canvas.focus();
  start().catch((error) => say("The PC did not start: " + error.message));
})();
