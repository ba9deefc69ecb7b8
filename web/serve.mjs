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
// instead of the file; `onRequest(path, status)` hears of every request.
// Resolves to the listening server.
export function serve(folder, { port = 0, overlay = {}, onRequest = () => {} } = {}) {
  const root = normalize(folder);
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      onRequest(request.url, 400);
      response.writeHead(400).end();
      return;
    }
    if (path.endsWith("/")) path += "index.html";
    const send = (bytes) => {
      onRequest(path, 200);
      response.writeHead(200, {
        "Content-Type": TYPES[extname(path)] || "application/octet-stream",
        "Cache-Control": "no-store",
      });
      response.end(request.method === "HEAD" ? undefined : bytes);
    };
    if (overlay[path] !== undefined) return send(overlay[path]);
    // No path may leave the folder.
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root.endsWith(sep) ? root : root + sep)) {
      onRequest(path, 403);
      response.writeHead(403).end();
      return;
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error("not a file");
      send(await readFile(file));
    } catch {
      onRequest(path, 404);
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
