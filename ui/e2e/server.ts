// A static server for the built page on a free loopback port, plus a small
// image route standing in for the clipimg scheme.
import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import { deflateSync } from "node:zlib";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function crc32(buf: Buffer): number {
  let c = ~0;
  for (const byte of buf) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return ~c >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/** A diagonal two-colour gradient PNG, enough to see that an image is drawn. */
export function makePng(width: number, height: number, seed: number): Buffer {
  const rows: Buffer[] = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) {
      const t = (x + y) / (width + height);
      row[1 + x * 3] = Math.round(40 + 200 * t);
      row[2 + x * 3] = Math.round(((seed * 53) % 200) + 30 * (1 - t));
      row[3 + x * 3] = Math.round(220 - 150 * t);
    }
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

export interface StaticServer {
  origin: string;
  imageBase: string;
  /** Raw paths of icon requests, as the page wrote them. */
  requests: string[];
  /** Bundle keys, as in the URL, whose icon file has been written since (answered like "ok…"). */
  lateIcons: Set<string>;
  close(): Promise<void>;
}

export async function startServer(root = resolve(import.meta.dirname, "../dist")): Promise<StaticServer> {
  const requests: string[] = [];
  const lateIcons = new Set<string>();
  const server: Server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const image = /^\/img\/(thumb|full|link)\/(\d+)$/.exec(path);
    if (image) {
      const id = Number(image[2]);
      const png = image[1] === "thumb" ? makePng(64, 64, id) : makePng(480, 300, id);
      res.writeHead(200, { "Content-Type": "image/png" });
      res.end(png);
      return;
    }
    const icon = /^\/img\/icon\/(.*)$/.exec(req.url ?? "");
    if (icon) requests.push(icon[0]);
    // Bundle keys starting with "ok" have an icon file; the others answer 404.
    if (icon && (icon[1].startsWith("ok") || lateIcons.has(icon[1]))) {
      res.writeHead(200, { "Content-Type": "image/png" });
      res.end(makePng(16, 16, 7));
      return;
    }
    if (path.startsWith("/img/")) {
      res.writeHead(404);
      res.end();
      return;
    }
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (!file.startsWith(root)) {
      res.writeHead(403);
      res.end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const address = server.address();
  if (address === null || typeof address === "string") throw new Error("server has no port");
  const origin = `http://127.0.0.1:${address.port}`;
  return {
    origin,
    imageBase: `${origin}/img/`,
    requests,
    lateIcons,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  };
}
