// The engine's standard input in the browser: the bytes of the lines the page sends, read by
// the engine as it reads a pipe. Two forms, chosen by whether the worker may share memory:
//
// - shared: a ring of bytes in a SharedArrayBuffer. The relay worker writes, the engine's
//   worker reads; a read with nothing waiting blocks in Atomics.wait, so the engine thinks
//   and polls exactly as it does behind a pipe, and "stop" reaches a running search.
// - local: the engine's own worker queues what its message handler receives. It cannot wait
//   for more, so a read with nothing queued throws "unwind" to leave the engine's stack, and
//   the worker resumes the engine when the next line comes. Lines sent during a think are
//   seen only after it.

export const RING_BYTES = 1 << 16;
// Int32 slots ahead of the ring: bytes written and read so far (each wrapping at 2^32), and
// one that is never notified, for timed sleeps.
const WRITTEN = 0;
const READ = 1;
const SLEEP = 2;
const HEADER_BYTES = 16;

export function createRing() {
  return new SharedArrayBuffer(HEADER_BYTES + RING_BYTES);
}

function views(sab) {
  return {
    header: new Int32Array(sab, 0, HEADER_BYTES / 4),
    data: new Uint8Array(sab, HEADER_BYTES, RING_BYTES),
  };
}

// The writing end, in the relay. Bytes that do not fit wait in order until the engine has
// read enough; the relay is never blocked, so it goes on taking the page's messages.
export function ringWriter(sab) {
  const { header, data } = views(sab);
  const waiting = [];
  let timer = null;

  function pump() {
    timer = null;
    while (waiting.length > 0) {
      const chunk = waiting[0];
      const written = Atomics.load(header, WRITTEN);
      const used = (written - Atomics.load(header, READ)) >>> 0;
      const n = Math.min(RING_BYTES - used, chunk.length);
      if (n === 0) break;
      for (let i = 0; i < n; i++) data[(written + i) & (RING_BYTES - 1)] = chunk[i];
      Atomics.store(header, WRITTEN, (written + n) | 0);
      Atomics.notify(header, WRITTEN);
      if (n === chunk.length) waiting.shift();
      else waiting[0] = chunk.subarray(n);
    }
    if (waiting.length > 0) timer = setTimeout(pump, 5);
  }

  return {
    write(bytes) {
      waiting.push(bytes);
      if (timer === null) pump();
    },
  };
}

// Copies bytes into heap at ptr from next(), up to and including a newline or maxChars bytes.
function copyLine(heap, ptr, maxChars, available, next) {
  let n = 0;
  while (n < maxChars && available() > 0) {
    const c = next();
    heap[ptr + n++] = c;
    if (c === 10) break;
  }
  return n;
}

// The reading end over the ring, in the engine's worker. flush() sends any part of a line
// printed so far (a prompt) before the engine waits.
export function ringReader(sab, flush) {
  const { header, data } = views(sab);
  let read = Atomics.load(header, READ);
  const available = () => (Atomics.load(header, WRITTEN) - read) >>> 0;
  return {
    waiting: () => available() > 0,
    // As a blocking read of a pipe: a line split over several writes is still one line.
    read(heap, ptr, maxChars) {
      let n = 0;
      while (n < maxChars && (n === 0 || heap[ptr + n - 1] !== 10)) {
        while (available() === 0) {
          flush();
          Atomics.wait(header, WRITTEN, read | 0);
        }
        n += copyLine(heap, ptr + n, maxChars - n, available, () => data[read++ & (RING_BYTES - 1)]);
        read |= 0;
        Atomics.store(header, READ, read);
      }
      return n;
    },
    sleep(ms) {
      Atomics.wait(header, SLEEP, 0, ms);
    },
  };
}

// The reading end without shared memory: push() takes what the worker's message handler
// receives.
export function localReader(flush) {
  const chunks = [];
  let offset = 0;
  const available = () => (chunks.length === 0 ? 0 : chunks[0].length - offset);
  function next() {
    const c = chunks[0][offset++];
    if (offset === chunks[0].length) {
      chunks.shift();
      offset = 0;
    }
    return c;
  }
  return {
    push(bytes) {
      if (bytes.length > 0) chunks.push(bytes);
    },
    waiting: () => available() > 0,
    read(heap, ptr, maxChars) {
      if (maxChars <= 0) return 0;
      if (available() === 0) {
        flush();
        throw "unwind";
      }
      return copyLine(heap, ptr, maxChars, available, next);
    },
    // No way to block a worker without shared memory: the limiter's pauses spin.
    sleep(ms) {
      const end = performance.now() + ms;
      while (performance.now() < end) {
        // spin
      }
    },
  };
}
