// A static server for the built page, on the loopback address only.
//   node serve.mjs FOLDER [PORT]
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";
import { pathToFileURL } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".woff": "font/woff",
  ".txt": "text/plain; charset=utf-8",
  ".TXT": "text/plain; charset=us-ascii",
  ".HLP": "text/plain; charset=us-ascii",
};

// Serves FOLDER; `overlay` maps a path ("/boot.json") to bytes served
// instead of the file; `onRequest(path, status, bytes, encoding)` hears of
// every request and what its body held. A file with NAME.br or NAME.gz
// beside it goes in that form to a browser that takes it. Browsers keep
// what they fetched and ask again with its tag, which a 304 answers.
// Resolves to the listening server.
export function serve(folder, { port = 0, overlay = {}, onRequest = () => {} } = {}) {
  const root = normalize(folder);
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      onRequest(request.url, 400, 0);
      response.writeHead(400).end();
      return;
    }
    if (path.endsWith("/")) path += "index.html";
    const send = (bytes, { encoding, tag } = {}) => {
      const headers = {
        "Content-Type": TYPES[extname(path)] || "application/octet-stream",
        "Cache-Control": "no-cache",
      };
      if (tag) {
        headers.ETag = tag;
        headers.Vary = "Accept-Encoding";
        if (request.headers["if-none-match"] === tag) {
          onRequest(path, 304, 0, encoding);
          response.writeHead(304, headers).end();
          return;
        }
      }
      if (encoding) headers["Content-Encoding"] = encoding;
      headers["Content-Length"] = bytes.length;
      onRequest(path, 200, request.method === "HEAD" ? 0 : bytes.length, encoding);
      response.writeHead(200, headers);
      response.end(request.method === "HEAD" ? undefined : bytes);
    };
    if (overlay[path] !== undefined) return send(Buffer.from(overlay[path]));
    // No path may leave the folder.
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root.endsWith(sep) ? root : root + sep)) {
      onRequest(path, 403, 0);
      response.writeHead(403).end();
      return;
    }
    try {
      const info = await stat(file);
      if (!info.isFile()) throw new Error("not a file");
      const accepted = String(request.headers["accept-encoding"] || "")
        .split(",").map((e) => e.trim().split(";")[0]);
      for (const [encoding, ext] of [["br", ".br"], ["gzip", ".gz"]]) {
        if (!accepted.includes(encoding)) continue;
        const packed = await stat(file + ext).catch(() => null);
        if (!packed || !packed.isFile()) continue;
        const tag = `"${info.size}-${info.mtimeMs}-${ext.slice(1)}"`;
        return send(await readFile(file + ext), { encoding, tag });
      }
      send(await readFile(file), { tag: `"${info.size}-${info.mtimeMs}"` });
    } catch {
      onRequest(path, 404, 0);
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [folder, port = "8080"] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: node serve.mjs FOLDER [PORT]");
    process.exit(1);
  }
  const server = await serve(folder, { port: Number(port) });
  console.log(`Serving ${folder} at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
}
