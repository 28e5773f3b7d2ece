// The first script of the page, run as soon as it arrives: the program's wasm is fetched and
// compiled while it streams in, while xterm.js and the page's own script still load and run.
// page.js takes the compiled module from here, or compiles it itself when this came too late.
'use strict';

if (WebAssembly.compileStreaming) {
  window.kx590Compiled = WebAssembly.compileStreaming(fetch('kx590.wasm', { credentials: 'same-origin' }));
  // A failure is the page's to report, once it looks.
  window.kx590Compiled.catch(() => {});
}
