// Lays out dist/web: the worker bundled with esbuild, and the engine (vorkin.js, vorkin.wasm)
// with its book, copied from the paths given.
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
if (values.engine) {
  for (const file of ["vorkin.js", "vorkin.wasm"]) {
    cpSync(join(values.engine, file), join(out, file));
  }
}
if (values.book && existsSync(values.book)) cpSync(values.book, join(out, "book.bin"));
console.log(`web build in ${out}`);
