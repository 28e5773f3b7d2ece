// The site kept for offline use: every file of it cached on the first visit, and served from
// that cache from then on, with the network only for what the cache lacks. A new build has a new
// version (web/pack_site.mjs fills in both lines below), so its files replace the old ones.
'use strict';

const version = 'kx590-@VERSION@';
const files = ['./', /* @FILES@ */];

self.addEventListener('install', (event) => {
  // From the network, past the browser's HTTP cache: a new version's copy holds its own files,
  // never an older build's that the HTTP cache still has.
  event.waitUntil(caches.open(version)
    .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('kx590-') && name !== version).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The address's query (?NO87=) is the page's own; the file is the same.
  event.respondWith(caches.open(version)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((cached) => cached || fetch(request)));
});
