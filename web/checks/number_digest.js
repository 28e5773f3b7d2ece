// Appended to the check build's kx590.js: window.kx590.numberDigest(count), the digest's line
// from the page's wasm, only between runs.
window.kx590.numberDigest = (count) => {
  const status = window.kx590.status;
  if (status !== 'ready' && typeof status !== 'number') throw new Error(`the program is ${status}`);
  return Module.ccall('kx590_number_digest', 'string', ['number'], [count]);
};
