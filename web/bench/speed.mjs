// The engine's speed in the browser against the native build on this machine: the same
// fixed-node searches (start, kiwipete, the rook ending) in vorkin.worker.js under headless
// Chromium and in the native program over pipes, as nodes per second and their ratio. A
// benchmark, not a test: it prints figures and judges nothing.
//   node web/bench/speed.mjs [--engine build/vorkin] [--runs 3]
import { spawn } from "node:child_process";
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { DIST, ROOT, launch, serve, whySkipped } from "../test/harness.mjs";

const POSITIONS = [
  ["start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2000000],
  ["kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1500000],
  ["rook ending", "6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1", 1500000],
];

const { values } = parseArgs({
  options: {
    engine: { type: "string", default: join(ROOT, "build/vorkin") },
    runs: { type: "string", default: "3" },
  },
});
const runs = Number(values.runs);

function commands(fen, nodes) {
  return ["uci", "setoption name Hash value 32", "isready", `position fen ${fen}`, `go nodes ${nodes}`];
}

// Nodes and milliseconds of the search's last summary line.
function result(lines) {
  const last = lines.filter((l) => /^info time \d+ nodes \d+/.test(l)).at(-1);
  const [, time, nodes] = last.match(/^info time (\d+) nodes (\d+)/);
  return { nodes: Number(nodes), ms: Number(time) };
}

function native(fen, nodes) {
  return new Promise((resolve, reject) => {
    const engine = spawn(values.engine, [], { stdio: ["pipe", "pipe", "inherit"], cwd: scratch });
    let text = "";
    engine.stdout.on("data", (chunk) => {
      text += chunk;
      if (/\nbestmove /.test(text)) {
        engine.stdin.end("quit\n");
        resolve(result(text.split("\n")));
      }
    });
    engine.on("error", reject);
    engine.stdin.write(commands(fen, nodes).join("\n") + "\n");
  });
}

async function browserSearch(page, fen, nodes) {
  const lines = await page.evaluate(
    (lines) =>
      new Promise((resolve) => {
        const worker = new Worker("vorkin.worker.js");
        const seen = [];
        worker.onmessage = (e) => {
          seen.push(String(e.data));
          if (String(e.data).startsWith("bestmove")) {
            worker.terminate();
            resolve(seen);
          }
        };
        for (const line of lines) worker.postMessage(line);
      }),
    commands(fen, nodes),
  );
  return result(lines);
}

const skip = whySkipped();
if (skip) {
  console.log(`speed benchmark skipped: ${skip}`);
  process.exit(0);
}
// Both engines start where they find no book, which would answer the start position at once.
const scratch = mkdtempSync(join(tmpdir(), "vorkin-speed-"));
cpSync(DIST, join(scratch, "web"), { recursive: true });
rmSync(join(scratch, "web/book.bin"));
const server = await serve({ dir: join(scratch, "web") });
const browser = await launch();
const page = await browser.context.newPage();
await page.goto(server.url);

const nps = (r) => (r.nodes * 1000) / r.ms;
console.log(`best of ${runs} runs; nodes per second`);
console.log("position      nodes      native     browser   ratio");
let product = 1;
for (const [name, fen, nodes] of POSITIONS) {
  let bestNative = null;
  let bestWeb = null;
  for (let i = 0; i < runs; i++) {
    const n = await native(fen, nodes);
    const w = await browserSearch(page, fen, nodes);
    if (n.nodes !== w.nodes) throw new Error(`${name}: ${n.nodes} nodes native, ${w.nodes} in the browser`);
    if (!bestNative || nps(n) > nps(bestNative)) bestNative = n;
    if (!bestWeb || nps(w) > nps(bestWeb)) bestWeb = w;
  }
  const ratio = nps(bestWeb) / nps(bestNative);
  product *= ratio;
  console.log(
    `${name.padEnd(12)} ${String(bestNative.nodes).padStart(8)} ${Math.round(nps(bestNative))
      .toString()
      .padStart(11)} ${Math.round(nps(bestWeb)).toString().padStart(11)}   ${ratio.toFixed(2)}`,
  );
}
console.log(`geometric mean of the ratios: ${Math.pow(product, 1 / POSITIONS.length).toFixed(2)}`);
await browser.close();
server.stop();
rmSync(scratch, { recursive: true, force: true });
