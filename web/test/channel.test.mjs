// The engine's input ring without a browser: the relay's writer in this thread, the engine's
// reader in a worker thread reading into a buffer of the engine's line size, as ReadInput does.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Worker } from "node:worker_threads";
import { RING_BYTES, createRing, localReader, ringWriter } from "../src/channel.js";

const LINE_BUFFER = 4095; // characters ReadInput asks for at a time

// Reads pieces until their bytes add up to `total`, and posts each piece back as text.
const READER = `
  import { parentPort, workerData } from "node:worker_threads";
  import { ringReader } from ${JSON.stringify(new URL("../src/channel.js", import.meta.url).href)};
  const reader = ringReader(workerData.ring, () => {});
  const heap = new Uint8Array(${LINE_BUFFER} + 16);
  const pieces = [];
  for (let got = 0; got < workerData.total; ) {
    const n = reader.read(heap, 8, ${LINE_BUFFER});
    pieces.push(Buffer.from(heap.subarray(8, 8 + n)).toString("latin1"));
    got += n;
  }
  parentPort.postMessage(pieces);
`;

function readAll(ring, total) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL(`data:text/javascript,${encodeURIComponent(READER)}`), {
      workerData: { ring, total },
    });
    worker.once("message", resolve);
    worker.once("error", reject);
  });
}

test("lines cross the ring whole and in order, also past its size and its wrap", async () => {
  const long = "position startpos moves " + "e2e4 e7e5 ".repeat(30000); // several rings long
  const lines = ["uci", "isready", long, "x".repeat(LINE_BUFFER - 1), "go infinite", "stop"];
  for (let i = 0; i < 2000; i++) lines.push(`setoption name MultiPV value ${i}`);
  assert.ok(long.length > 4 * RING_BYTES);

  const ring = createRing();
  const text = lines.map((l) => l + "\n").join("");
  const reading = readAll(ring, text.length);
  const writer = ringWriter(ring);
  for (const line of lines) writer.write(new TextEncoder().encode(line + "\n"));
  const pieces = await reading;

  assert.equal(pieces.join(""), text);
  // A piece ends at a newline or fills the buffer, never in between: the engine takes a
  // short piece for a whole line.
  for (const piece of pieces) assert.ok(piece.endsWith("\n") || piece.length === LINE_BUFFER);
  assert.equal(pieces[0], "uci\n");
  assert.ok(pieces.includes("x".repeat(LINE_BUFFER - 1) + "\n"), "a line that just fills the buffer");
});

test("without shared memory a read with nothing queued leaves the engine's stack", () => {
  let flushed = 0;
  const reader = localReader(() => flushed++);
  const heap = new Uint8Array(64);
  assert.equal(reader.waiting(), false);
  assert.throws(() => reader.read(heap, 0, 63), (e) => e === "unwind");
  assert.equal(flushed, 1, "a prompt printed so far goes out first");

  reader.push(new TextEncoder().encode("isready\n"));
  reader.push(new TextEncoder().encode("go movetime 100\n"));
  assert.equal(reader.waiting(), true);
  assert.equal(reader.read(heap, 0, 63), 8);
  assert.equal(Buffer.from(heap.subarray(0, 8)).toString(), "isready\n");
  assert.equal(reader.read(heap, 0, 4), 4, "a piece no longer than the buffer");
  assert.equal(reader.read(heap, 0, 63), 12);
  assert.equal(reader.waiting(), false);
});
