// The page around the converter: the terminal it draws into (xterm.js, 80 x 25), the keys typed
// into it, the sound it makes (Web Audio), the start gesture and the end of a run.
'use strict';

(() => {
  const machine = document.getElementById('machine');
  const overlay = document.getElementById('overlay');
  const statusText = document.getElementById('status');
  const again = document.getElementById('again');

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    cursorBlink: true,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Courier New", monospace',
    fontSize: 16,
    // The program sends every colour itself, exactly; these are the PC's light grey on black.
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
    customGlyphs: true,
    drawBoldTextInBrightColors: false,
  });
  term.open(document.getElementById('screen'));
  // The PC's blank screen until the program draws: the same cells as the program's, so the
  // terminal emulator has painted such a screen once before the first frame counts.
  (() => {
    let blank = '\x1b[?25l\x1b[38;2;170;170;170;48;2;0;0;0m';
    for (let row = 1; row <= 25; row++) blank += `\x1b[${row}H` + ' '.repeat(80);
    term.write(blank + '\x1b[H');
  })();

  // For tests and benchmarks: the terminal, the program's state ('running', or the exit status
  // once a run has ended), and a few hooks.
  const kx590 = {
    terminal: term,
    status: 'loading',
    timings: {},
    audio: null,
  };
  window.kx590 = kx590;

  let state = 'loading';  // loading, ready, starting, running, ended, failed
  let program = null;

  function setStatus(text) {
    statusText.textContent = text;
  }

  // Keys: what xterm.js sends for them (xterm's sequences), and keys pressed alone, which a
  // terminal cannot send, by the codes web/web_platform.cpp takes for them.
  const keyKind = { shiftOrCtrl: 1, altOrLock: 2, ctrlBreak: 3, ctrlNumLock: 4 };
  const alone = { Shift: keyKind.shiftOrCtrl, Control: keyKind.shiftOrCtrl, Alt: keyKind.altOrLock,
                  AltGraph: keyKind.altOrLock, CapsLock: keyKind.altOrLock, NumLock: keyKind.altOrLock,
                  ScrollLock: keyKind.altOrLock };
  const input = {
    events: [],   // Uint8Array of terminal input, or a key kind
    offset: 0,    // bytes of the first event already taken
    wake: null,
    push(event) {
      if (state !== 'running') return;
      this.events.push(event);
      if (this.wake) this.wake();
    },
    clear() {
      this.events.length = 0;
      this.offset = 0;
    },
  };
  const encoder = new TextEncoder();
  term.onData((data) => input.push(encoder.encode(data)));
  term.attachCustomKeyEventHandler((event) => {
    if (event.type !== 'keydown') return true;
    if (event.key in alone) {
      input.push(event.key === 'NumLock' && event.ctrlKey ? keyKind.ctrlNumLock : alone[event.key]);
      return true;
    }
    if (event.ctrlKey && (event.key === 'Pause' || event.key === 'Cancel' || event.code === 'Pause')) {
      input.push(keyKind.ctrlBreak);
      event.preventDefault();
      return false;
    }
    return true;
  });

  // Sound: an audio worklet plays the samples the program makes, each at its frame of the
  // audio clock. The context is made while the page loads, since making one takes long (the
  // browser starts its audio service), and it starts on the start gesture, since browsers start
  // sound only after one.
  const sound = {
    context: null,
    node: null,
    prepared: null,
    starting: false,
    recording: null,  // the samples sent and the frames of the cuts, while a test records them
    cuts: null,
    recordOutput: false,
    prepare() {
      this.prepared = (async () => {
        const AudioContextType = window.AudioContext || window.webkitAudioContext;
        if (!AudioContextType) return;
        try {
          this.context = new AudioContextType({ sampleRate: 48000, latencyHint: 'interactive' });
        } catch (e) {
          this.context = new AudioContextType();
        }
        // Without a secure context there is no worklet: the tune is silent.
        if (!this.context.audioWorklet) return;
        await this.context.audioWorklet.addModule('tone_worklet.js');
        const node = new AudioWorkletNode(this.context, 'kx590-tone-sink',
                                          { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
        node.connect(this.context.destination);
        if (this.recordOutput) node.port.postMessage({ type: 'record', on: true });
        this.node = node;
        kx590.timings.soundPrepared = performance.now();
      })().catch(() => { this.node = null; });
    },
    // Called within the gesture; the sound runs soon after, or could not start.
    start() {
      if (this.context) this.context.resume().catch(() => {});
      this.starting = true;
      this.prepared.then(() => (this.node ? this.context.resume() : undefined))
        .catch(() => {})
        .finally(() => { this.starting = false; });
    },
    frame() {
      if (!this.node || this.context.state !== 'running') return -1;
      return this.context.currentTime * this.context.sampleRate;
    },
    rate() {
      return this.context ? this.context.sampleRate : 48000;
    },
    play(samples, frame) {
      const data = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; i++) data[i] = samples[i] / 32768;
      if (this.recording) this.recording.push({ frame, samples: Int16Array.from(samples) });
      this.node.port.postMessage({ type: 'samples', frame, samples: data }, [data.buffer]);
    },
    cut() {
      if (!this.node) return;
      if (this.cuts) this.cuts.push(this.frame());
      this.node.port.postMessage({ type: 'cut' });
    },
    report() {
      if (!this.node) return Promise.resolve(null);
      return new Promise((resolve) => {
        this.node.port.onmessage = (event) => resolve(event.data);
        this.node.port.postMessage({ type: 'report' });
      });
    },
  };
  kx590.audio = {
    // Records what is sent to the worklet and what it plays, from the next start on.
    record() {
      sound.recording = [];
      sound.cuts = [];
      sound.recordOutput = true;
      if (sound.node) sound.node.port.postMessage({ type: 'record', on: true });
    },
    sent: () => sound.recording,
    cuts: () => sound.cuts,
    report: () => sound.report(),
    rate: () => sound.rate(),
  };

  // What the program reaches of the page (web/page_bridge.cpp).
  let splashPending = false;
  const page = {
    writeTerminal(bytes) {
      if (kx590.timings.firstFrame === undefined) {
        kx590.timings.firstFrame = performance.now();
        term.write(bytes, () => { splashPending = true; });
      } else {
        term.write(bytes);
      }
    },
    writeStdout(bytes) {
      console.log(new TextDecoder().decode(bytes));
    },
    ringBell() {
      machine.classList.add('bell');
      setTimeout(() => machine.classList.remove('bell'), 120);
    },
    takeInput(buffer) {
      if (!input.events.length) return 0;
      const event = input.events[0];
      if (typeof event === 'number') {
        input.events.shift();
        return -event;
      }
      const n = Math.min(buffer.length, event.length - input.offset);
      buffer.set(event.subarray(input.offset, input.offset + n));
      input.offset += n;
      if (input.offset === event.length) {
        input.events.shift();
        input.offset = 0;
      }
      return n;
    },
    wait(ms, inputWakes) {
      return new Promise((resolve) => {
        if (inputWakes && input.events.length) return resolve();
        let timer = null;
        const done = () => {
          if (timer !== null) clearTimeout(timer);
          input.wake = null;
          resolve();
        };
        if (inputWakes) input.wake = done;
        if (ms >= 0) timer = setTimeout(done, ms);
        return undefined;
      });
    },
    audioFrame: () => sound.frame(),
    audioStarting: () => sound.starting,
    audioRate: () => sound.rate(),
    playSamples: (samples, frame) => sound.play(samples, frame),
    cutSamples: () => sound.cut(),
  };

  term.onRender(() => {
    if (!splashPending) return;
    splashPending = false;
    kx590.timings.splash = performance.now();
  });

  function fail(error) {
    state = 'failed';
    kx590.status = 'failed';
    overlay.hidden = false;
    overlay.textContent = 'The converter could not run.';
    // Opened as a file, the browser will not load the wasm: the site must be served.
    const hint = window.location.protocol === 'file:' ? ' Serve the folder: python3 -m http.server -d build-web' : '';
    setStatus(`The converter could not run: ${error && error.message ? error.message : error}.${hint}`);
  }

  function ended(status) {
    state = 'ended';
    kx590.status = status;
    setStatus(`The program has ended with exit status ${status}.`);
    again.hidden = false;
    again.focus();
  }

  async function start(event) {
    if (state !== 'ready' && state !== 'ended') return;
    state = 'starting';
    const { ready, soundPrepared } = kx590.timings;
    kx590.timings = { ready, soundPrepared, gesture: event ? event.timeStamp : performance.now() };
    // Within the gesture: the audio context may start only here. The program does not wait for
    // it; its tune does, a little (web/web_player.hpp).
    sound.start();
    overlay.hidden = true;
    again.hidden = true;
    input.clear();
    term.focus();
    state = 'running';
    kx590.status = 'running';
    setStatus('Running.');
    kx590.timings.started = performance.now();
    const no87 = new URLSearchParams(window.location.search).get('NO87');
    try {
      ended(await program.ccall('kx590_run', 'number', ['string'], [no87], { async: true }));
    } catch (error) {
      fail(error);
    }
  }

  document.addEventListener('keydown', (event) => {
    if (state !== 'ready') return;
    // Browser shortcuts and keys pressed alone stay the browser's.
    if (event.key in alone || event.ctrlKey || event.altKey || event.metaKey || event.key === 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    start(event);
  }, true);
  overlay.addEventListener('click', (event) => start(event));
  again.addEventListener('click', (event) => start(event));
  window.addEventListener('error', (event) => {
    if (state === 'running') fail(event.error || event.message);
  });

  sound.prepare();
  createKx590({ page }).then((module) => {
    program = module;
    state = 'ready';
    kx590.status = 'ready';
    kx590.timings.ready = performance.now();
    overlay.textContent = 'Press a key or click to start';
    setStatus('Press a key or click to start.');
    overlay.focus();
  }, fail);
})();
