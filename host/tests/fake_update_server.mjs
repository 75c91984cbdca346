// A loopback update server for the Windows update test: serves the files of a folder, and under
// /stall/ announces a file's length, sends its first kilobyte and then nothing more.
//   node fake_update_server.mjs DIR     (prints the port, then serves until killed)
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { basename, join } from 'node:path';

const dir = process.argv[2];
const server = createServer((req, res) => {
  const path = new URL(req.url ?? '/', 'http://x').pathname;
  const stall = path.startsWith('/stall/');
  let bytes;
  try {
    bytes = readFileSync(join(dir, basename(path)));
  } catch {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Length': bytes.length });
  if (stall) res.write(bytes.subarray(0, 1024));  // and then silence, until the client gives up
  else res.end(bytes);
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
