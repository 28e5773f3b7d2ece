// Appended to the check build's kx590.js: window.kx590.numberDigest(count), the digest's line
// from the page's wasm, only between runs. The page starts loading the program before it makes
// window.kx590, in the same task: the hook goes on once that task is done.
queueMicrotask(() => {
  window.kx590.numberDigest = (count) => {
    const status = window.kx590.status;
    if (status !== 'ready' && typeof status !== 'number') throw new Error(`the program is ${status}`);
    return Module.ccall('kx590_number_digest', 'string', ['number'], [count]);
  };
});
