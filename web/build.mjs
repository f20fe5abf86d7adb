// Lays out dist/web: the page and the worker bundled with esbuild, the board's pieces and
// styles, and the engine (vorkin.js, vorkin.wasm) with its book, copied from the paths given.
//   node build.mjs --engine DIR --book FILE --out DIR
import * as esbuild from "esbuild";
import { cpSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const here = dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({
  options: {
    engine: { type: "string" },
    book: { type: "string" },
    out: { type: "string", default: resolve(here, "../dist/web") },
  },
});
const out = resolve(values.out);
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

const common = { bundle: true, minify: true, target: "es2020", logLevel: "warning" };
await esbuild.build({
  ...common,
  entryPoints: [join(here, "src/worker.js")],
  outfile: join(out, "vorkin.worker.js"),
  format: "iife",
});
await esbuild.build({
  ...common,
  entryPoints: [join(here, "src/page.js")],
  outfile: join(out, "vorkin-page.js"),
  format: "esm",
});
await esbuild.build({
  ...common,
  entryPoints: [join(here, "src/page.css")],
  outfile: join(out, "vorkin-page.css"),
});
cpSync(join(here, "src/index.html"), join(out, "index.html"));

// The board fetches its piece sprite and marker shapes from assets/ at run time.
const board = join(here, "node_modules/cm-chessboard/assets");
for (const file of ["pieces/standard.svg", "extensions/markers/markers.svg"]) {
  mkdirSync(dirname(join(out, "assets", file)), { recursive: true });
  cpSync(join(board, file), join(out, "assets", file));
}

if (values.engine) {
  for (const file of ["vorkin.js", "vorkin.wasm"]) {
    cpSync(join(values.engine, file), join(out, file));
  }
}
if (values.book && existsSync(values.book)) cpSync(values.book, join(out, "book.bin"));
console.log(`web build in ${out}`);
