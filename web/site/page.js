// The page around the converter: the terminal it draws into (xterm.js, 80 x 25) scaled to the
// window, the keys typed into it or tapped on the page, the sound it makes (Web Audio, at rest
// when silent), the start gesture and the end of a run, help, and what a screen reader hears.
'use strict';

(() => {
  // This script runs in the head, before anything is shown: a click or key that comes before the
  // page is set up is kept here and taken as the start gesture once it is.
  let early = null;
  const keepEarly = (event) => {
    if (!early) early = event;
  };
  document.addEventListener('keydown', keepEarly, true);
  document.addEventListener('click', keepEarly, true);

  // The program first: its wasm compiles while it streams in, while the page sets up.
  const compiled = WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(fetch('kx590.wasm', { credentials: 'same-origin' }))
    : null;
  // Rejected or not, the compile's outcome is taken where the program is instantiated.
  if (compiled) compiled.catch(() => {});
  // The terminal emulator's script and styles are fetched once the wasm has come: on a slow line
  // they would share the wasm's bandwidth, and the start prompt waits for the wasm alone.
  const fetchTerminal = () => {
    for (const [as, href] of [['script', 'xterm/xterm.js'], ['style', 'xterm/xterm.css']]) {
      const link = document.createElement('link');
      link.rel = 'preload';
      link.as = as;
      link.href = href;
      document.head.appendChild(link);
    }
  };
  if (compiled) compiled.then(fetchTerminal, fetchTerminal);
  else fetchTerminal();
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp, { once: true });
  else setUp();

  function setUp() {
    document.removeEventListener('keydown', keepEarly, true);
    document.removeEventListener('click', keepEarly, true);
    const moduleArgs = {};
    if (compiled) {
      moduleArgs.instantiateWasm = (imports, receive) => {
        compiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch((error) => fail(error));
        return {};
      };
    }
    const loading = createKx590(moduleArgs);
    const machine = document.getElementById('machine');
    const screenElement = document.getElementById('screen');
    const overlay = document.getElementById('overlay');
    const statusText = document.getElementById('status');
    const statusLine = document.getElementById('status-line');
    const again = document.getElementById('again');
    const keysRow = document.getElementById('keys');
    const controls = document.getElementById('controls');
    const fullscreenButton = document.getElementById('fullscreen');
    const soundButton = document.getElementById('sound');
    const helpButton = document.getElementById('help-button');
    const helpPanel = document.getElementById('help');
    const helpClose = document.getElementById('help-close');
    const announcer = document.getElementById('announce');

    // The screen as large as the window allows: the largest whole font size at which 80 x 25
    // cells and the rows under them (or the keys beside them, in a landscape window) fit, so the
    // cells stay whole pixels and the text sharp. The first guess comes from the font's own
    // measure, before the terminal is drawn at all. A short window (a device keyboard up) does not
    // take the font below 7 px: the page scrolls instead, the cursor's row kept in sight.
    const fontFamily = '"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Courier New", monospace';
    const smallest = 7;
    const mainElement = document.getElementById('page');
    const layout = {
      pending: false,
      room() {
        const style = getComputedStyle(mainElement);
        const frameX = machine.offsetWidth - screenElement.offsetWidth;
        const frameY = machine.offsetHeight - screenElement.offsetHeight;
        let width = window.innerWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - frameX;
        let height = window.innerHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom) - frameY;
        if (style.flexDirection === 'row') {
          width -= controls.offsetWidth + (parseFloat(style.columnGap) || 0);
        } else {
          const gap = parseFloat(style.rowGap) || 0;
          for (const element of [keysRow, statusLine]) {
            if (element.offsetParent !== null) height -= element.offsetHeight + gap;
          }
        }
        return { width, height };
      },
      // The controls grow with the screen in large windows (a 4K screen's status line is not 15 px).
      scaleControls(size) {
        const ui = Math.max(15, Math.min(40, Math.round(size * 0.42)));
        if (mainElement.style.getPropertyValue('--ui') !== `${ui}px`) mainElement.style.setProperty('--ui', `${ui}px`);
      },
      guess() {
        const probe = document.createElement('span');
        probe.style.cssText = `position:absolute;visibility:hidden;white-space:pre;font-family:${fontFamily};font-size:100px;line-height:normal`;
        probe.textContent = 'W'.repeat(20);
        document.body.appendChild(probe);
        const box = probe.getBoundingClientRect();
        probe.remove();
        const cell = { width: box.width / 20 / 100, height: box.height / 100 };  // per pixel of font size
        const sizeFor = (room) => {
          const wide = Math.floor(room.width / (80 * cell.width));
          let size = Math.max(4, Math.min(200, Math.floor(Math.min(wide, room.height / (25 * cell.height)))));
          while (size > 4 && 25 * Math.round(size * cell.height) > room.height) size--;
          return Math.max(size, Math.min(smallest, wide));
        };
        let size = sizeFor(this.room());
        this.scaleControls(size);
        size = Math.min(size, sizeFor(this.room()));
        return { size, cell };
      },
      // Until the terminal is open, the screen's place at the guessed size, so that nothing moves
      // when it opens.
      hold() {
        const { size, cell } = this.guess();
        screenElement.style.width = `${Math.round(80 * size * cell.width)}px`;
        // The terminal's rows are whole pixels.
        screenElement.style.height = `${25 * Math.round(size * cell.height)}px`;
        kx590.fontSize = size;
        return size;
      },
      // The terminal's size at one font size, in CSS pixels.
      measure(size) {
        if (term.options.fontSize !== size) term.options.fontSize = size;
        const box = term.element.querySelector('.xterm-screen').getBoundingClientRect();
        return { width: box.width, height: box.height };
      },
      fit(upward = true) {
        this.pending = false;
        if (!term) {
          this.hold();
          return;
        }
        const best = (room, from, upward) => {
          const fits = (size) => {
            const box = this.measure(size);
            // Below the smallest readable size only as the width demands; height scrolls.
            return box.width <= room.width && (box.height <= room.height || size <= smallest);
          };
          let size = from;
          const now = this.measure(size);
          if (upward) size = Math.max(4, Math.floor(size * Math.min(room.width / now.width, room.height / now.height)));
          while (size > 4 && !fits(size)) size--;
          while (upward && size < 200 && fits(size + 1)) size++;
          return size;
        };
        let size = best(this.room(), term.options.fontSize, upward);
        // The controls take their size from the screen's; the room left may then be less.
        this.scaleControls(size);
        size = best(this.room(), size, false);
        this.measure(size);
        kx590.fontSize = size;
        cursorInSight();
      },
      later() {
        if (this.pending) return;
        this.pending = true;
        requestAnimationFrame(() => this.fit());
      },
    };

    // For tests and benchmarks: the terminal (once open), the program's state ('running', or the
    // exit status once a run has ended), and a few hooks.
    const kx590 = {
      terminal: null,
      status: 'loading',
      timings: {},
      load: {},
      audio: null,
      fontSize: 0,
    };
    window.kx590 = kx590;
    layout.hold();
    window.addEventListener('resize', () => layout.later());
    // The fonts may come after the first measure, with other widths.
    if (document.fonts) document.fonts.ready.then(() => layout.later());

    // The terminal emulator: its script is asked for once the page has shown its prompt for the
    // start gesture, since evaluating it and opening the terminal (some 45 ms) would keep the
    // prompt back; they are done while the user reaches for a key, and a gesture that comes sooner
    // waits for them.
    let term = null;
    let terminalOpening = null;
    function loadTerminal() {
      const script = new Promise((resolve, reject) => {
        const element = document.createElement('script');
        element.src = 'xterm/xterm.js';
        element.onload = resolve;
        element.onerror = () => reject(new Error('the terminal emulator (xterm/xterm.js) did not load'));
        document.head.appendChild(element);
      });
      // Its styles go ahead of the page's own, which refine them; the terminal measures its cells
      // when it opens, so it opens only once they apply.
      const styles = new Promise((resolve, reject) => {
        const element = document.createElement('link');
        element.rel = 'stylesheet';
        element.href = 'xterm/xterm.css';
        element.onload = resolve;
        element.onerror = () => reject(new Error('the terminal emulator\'s styles (xterm/xterm.css) did not load'));
        document.head.insertBefore(element, document.head.querySelector('link[rel="stylesheet"], style'));
      });
      return Promise.all([script, styles]).then(openTerminal);
    }
    function openTerminal() {
      term = new Terminal({
        cols: 80,
        rows: 25,
        scrollback: 0,
        cursorBlink: false,  // blinked by the page, one cell (the blinker below)
        fontFamily,
        fontSize: kx590.fontSize,  // the size held for it
        // The program sends every colour itself, exactly; these are the PC's light grey on black.
        theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
        customGlyphs: true,
        drawBoldTextInBrightColors: false,
      });
      screenElement.style.width = '';
      screenElement.style.height = '';
      term.open(screenElement);
      // Tab goes through the page's buttons before the start and is the program's key after it:
      // the terminal's input is never a stop of its own.
      term.textarea.tabIndex = -1;
      // The cursor blinks only while it is shown.
      const cursorShown = (params, shown) => {
        if (params.includes(25)) blinker.shown = shown;
        blinker.update();
        return false;  // the terminal acts on it as ever
      };
      term.parser.registerCsiHandler({ prefix: '?', final: 'h' }, (params) => cursorShown(params, true));
      term.parser.registerCsiHandler({ prefix: '?', final: 'l' }, (params) => cursorShown(params, false));
      // The PC's blank screen until the program draws: the same cells as the program's, so the
      // terminal emulator has painted such a screen once before the first frame counts.
      let blank = '\x1b[?25l\x1b[38;2;170;170;170;48;2;0;0;0m';
      for (let row = 1; row <= 25; row++) blank += `\x1b[${row}H` + ' '.repeat(80);
      term.write(blank + '\x1b[H');
      layout.fit(false);
      term.onData(typed);
      term.attachCustomKeyEventHandler(keyAlone);
      term.textarea.addEventListener('focus', () => {
        showFocus();
        blinker.update();
      });
      term.textarea.addEventListener('blur', () => setTimeout(() => {
        showFocus();
        blinker.update();
      }, 0));
      term.onRender(rendered);
      kx590.terminal = term;
      kx590.load.opened = performance.now();
    }

    // The cursor's blink: a class on the cursor's cell turned on and off twice a second, which
    // restyles and repaints that cell alone (page.css), only while the program runs with its cursor
    // shown and the keys in the terminal; after the end nothing blinks. A cell the terminal draws
    // anew comes without the class: the cursor shows at once where it moves.
    const blinker = {
      shown: false,
      timer: null,
      cell: () => screenElement.querySelector('.xterm-rows .xterm-cursor'),
      update() {
        const on = this.shown && state === 'running' && terminalFocused() && !document.hidden;
        if (on && this.timer === null) {
          this.timer = setInterval(() => {
            const cell = this.cell();
            if (cell) cell.classList.toggle('cursor-off');
          }, 500);
        } else if (!on && this.timer !== null) {
          clearInterval(this.timer);
          this.timer = null;
        }
        // Steady, shown, whenever it does not blink.
        const cell = on ? null : this.cell();
        if (cell) cell.classList.remove('cursor-off');
      },
    };
    document.addEventListener('visibilitychange', () => blinker.update());

    // Keeps the cursor's row in the visible window when the page scrolls (a short window, a device
    // keyboard up): the whole screen if it fits, or else the cursor's row.
    function cursorInSight() {
      if (!term || mainElement.scrollHeight <= mainElement.clientHeight + 1) return;
      const visible = Math.min(window.innerHeight, window.visualViewport ? window.visualViewport.height : Infinity);
      const whole = machine.getBoundingClientRect();
      if (whole.height <= visible) {
        if (whole.top < 0 || whole.bottom > visible) mainElement.scrollTop += whole.top;
        return;
      }
      const box = term.element.querySelector('.xterm-screen').getBoundingClientRect();
      const rowHeight = box.height / 25;
      const top = box.top + term.buffer.active.cursorY * rowHeight;
      if (top < 0) mainElement.scrollTop += top - rowHeight;
      else if (top + rowHeight > visible) mainElement.scrollTop += top + 2 * rowHeight - visible;
    }
    if (window.visualViewport) window.visualViewport.addEventListener('resize', () => cursorInSight());

    let state = 'loading';  // loading, ready, starting, running, ended, failed
    let program = null;
    const touchFirst = window.matchMedia('(pointer: coarse)').matches;
    let pendingStart = null;  // { event }: a gesture made while the program loads

    // The status line: the program's state, and whether the keys reach it. On a touch screen the
    // keys reach it from the on-screen keys (and a hardware keyboard) with the terminal's input
    // unfocused, which keeps the device keyboard down.
    let runNote = '';
    function setStatus(text) {
      statusText.textContent = text;
    }
    function terminalFocused() {
      return term !== null && document.activeElement === term.textarea;
    }
    function onPageControl() {
      const element = document.activeElement;
      return element !== null && element !== document.body && !(term && element === term.textarea);
    }
    function showFocus() {
      if (state !== 'running') return;
      let text;
      if (terminalFocused()) text = 'Running. Ctrl+. leaves the screen for the buttons.';
      else if (onPageControl()) text = 'Keys go to the page: Ctrl+. or a click on the screen gives them back.';
      else if (touchFirst) text = 'Running. Tap the on-screen keys, or Keyboard to type.';
      else text = 'Click the screen to continue.';
      setStatus(text + runNote);
    }
    document.addEventListener('focusin', () => setTimeout(showFocus, 0));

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
        // Nothing reaches the program while Help is open over it.
        if (state !== 'running' || !helpPanel.hidden) return;
        this.events.push(event);
        if (this.wake) this.wake();
      },
      clear() {
        this.events.length = 0;
        this.offset = 0;
      },
    };
    const encoder = new TextEncoder();
    function typed(data) {
      input.push(encoder.encode(data));
      // On a touch screen the device keyboard goes down once Enter has ended the line; the
      // on-screen keys (and a hardware keyboard) go on without it.
      if (touchFirst && data.includes('\r') && terminalFocused()) term.blur();
    }
    // When the last key went down, to tell a key pressed after the end of a run from the key
    // that ended it.
    let lastKeyDown = -Infinity;
    document.addEventListener('keydown', (event) => { lastKeyDown = event.timeStamp; }, true);
    // The one key the page takes from the running program: Ctrl+. (no key of the PC's sends it)
    // moves the keys out of the screen to the page's buttons, and back.
    const isLeaveKey = (event) => event.ctrlKey && !event.altKey && !event.metaKey && (event.key === '.' || event.code === 'Period');
    function leaveScreen() {
      const first = [...document.querySelectorAll('#status-line button, #keys button')]
        .find((button) => !button.hidden && button.offsetParent !== null);
      (first || helpButton).focus();
    }
    function keyAlone(event) {
      if (event.type !== 'keydown') return true;
      if (isLeaveKey(event)) {
        event.preventDefault();
        leaveScreen();
        return false;
      }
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
    }

    // The on-screen keys send what the keyboard's keys send, through the terminal emulator.
    // A name that is one character sends that character.
    const keySequences = {
      up: ['\x1b[A', '\x1bOA'], down: ['\x1b[B', '\x1bOB'], right: ['\x1b[C', '\x1bOC'], left: ['\x1b[D', '\x1bOD'],
      home: ['\x1b[H', '\x1bOH'], end: ['\x1b[F', '\x1bOF'], delete: '\x1b[3~',
      enter: '\r', esc: '\x1b', backspace: '\x7f', tab: '\t', insert: '\x1b[2~',
    };
    function sendKey(name) {
      const sequence = name.length === 1 ? name : keySequences[name];
      const data = Array.isArray(sequence) ? sequence[term.modes.applicationCursorKeysMode ? 1 : 0] : sequence;
      term.input(data, true);
    }
    // A hardware keyboard on a touch screen, while the terminal's input is not focused (so that
    // the device keyboard stays down): its keys go to the program as the on-screen keys do.
    const hardwareKeys = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', Home: 'home',
      End: 'end', Delete: 'delete', Insert: 'insert', Enter: 'enter', Escape: 'esc', Backspace: 'backspace', Tab: 'tab' };
    document.addEventListener('keydown', (event) => {
      if (!touchFirst || state !== 'running' || terminalFocused() || onPageControl() || event.defaultPrevented) return;
      if (event.key in alone) {
        input.push(event.key === 'NumLock' && event.ctrlKey ? keyKind.ctrlNumLock : alone[event.key]);
        return;
      }
      let data = null;
      if (event.key in hardwareKeys) data = hardwareKeys[event.key];
      else if (event.key.length === 1 && !event.altKey && !event.metaKey) {
        const letter = event.key.toLowerCase();
        if (!event.ctrlKey) data = event.key;
        else if (letter >= 'a' && letter <= 'z') data = String.fromCharCode(letter.charCodeAt(0) - 96);
      }
      if (data === null) return;
      event.preventDefault();
      if (data.length === 1) term.input(data, true);
      else sendKey(data);
    });
    // A tap on a key leaves the focus where it was, so the device's keyboard stays up or down.
    for (const element of [keysRow, statusLine]) {
      element.addEventListener('pointerdown', (event) => {
        if (event.target.closest('button')) event.preventDefault();
      });
      element.addEventListener('mousedown', (event) => {
        if (event.target.closest('button')) event.preventDefault();
      });
    }
    keysRow.addEventListener('click', (event) => {
      const button = event.target.closest('button');
      if (!button) return;
      if (button.id === 'type-button') {
        // The textarea behind the terminal takes the device keyboard's typing.
        if (term) term.focus();
        if (state === 'loading' || state === 'ready') start(event);
        return;
      }
      const name = button.dataset.key;
      if (state === 'loading' || state === 'ready' || (state === 'ended' && name === 'enter')) {
        start(event);
      } else if (state === 'running') {
        sendKey(name);
      }
    });

    // A click or tap anywhere else gives the keys back to the program, or starts it.
    document.addEventListener('click', (event) => {
      if (event.target.closest('button, a, #help')) return;
      if (state === 'running') {
        if (!touchFirst) term.focus();
        else if (onPageControl()) document.activeElement.blur();
      } else if (state === 'loading' || state === 'ready') {
        start(event);
      }
    });

    // Sound: an audio worklet plays the samples the program makes, each at its frame of the
    // audio clock. The context is made once the page is ready (making one takes long: the browser
    // starts its audio service) and runs from the start gesture on, since browsers start sound
    // only after one. It rests (suspended, costing nothing) once everything sent has sounded, and
    // wakes for the next tone; muted, the program's tune runs on its silent clock.
    const restAfterMs = 1500;
    const sound = {
      context: null,
      node: null,
      prepared: null,
      starting: false,
      waking: false,
      resting: false,
      muted: false,
      sentUpTo: 0,      // the audio frame where the last samples sent end
      restTimer: null,
      recording: null,  // the samples sent and the frames of the cuts, while a test records them
      cuts: null,
      recordOutput: false,
      prepare() {
        if (this.prepared) return this.prepared;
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
        return this.prepared;
      },
      // Called within a gesture; the sound runs soon after, or could not start.
      start() {
        if (this.muted) return;
        this.prepare();
        if (this.context) this.context.resume().catch(() => {});
        this.starting = true;
        this.resting = false;
        this.prepared.then(() => (this.node ? this.context.resume() : undefined))
          .catch(() => {})
          .finally(() => {
            this.starting = false;
            this.restLater();
          });
      },
      clock() {
        return this.context.currentTime * this.context.sampleRate;
      },
      frame() {
        if (this.muted || !this.node) return -1;
        if (this.resting) this.wake();
        if (this.waking || this.context.state !== 'running') return -1;
        return this.clock();
      },
      // Whether the audio clock is on its way: the browser starting the sound, or waking it.
      coming() {
        return !this.muted && (this.starting || this.waking);
      },
      wake() {
        this.resting = false;
        this.waking = true;
        this.context.resume().catch(() => {}).finally(() => {
          this.waking = false;
          this.restLater();
        });
      },
      // Rests once everything sent has sounded and nothing more came for a while.
      restLater() {
        if (!this.node) return;
        clearTimeout(this.restTimer);
        const ahead = Math.max(0, this.sentUpTo - this.clock()) / this.context.sampleRate * 1000;
        this.restTimer = setTimeout(() => this.rest(), ahead + restAfterMs);
      },
      rest() {
        this.restTimer = null;
        if (this.resting || this.waking || this.starting || this.context.state !== 'running') return;
        if (this.sentUpTo > this.clock()) {
          this.restLater();
          return;
        }
        this.resting = true;
        this.context.suspend().catch(() => {});
      },
      rate() {
        return this.context ? this.context.sampleRate : 48000;
      },
      play(samples, frame) {
        const data = new Float32Array(samples.length);
        for (let i = 0; i < samples.length; i++) data[i] = samples[i] / 32768;
        if (this.recording) this.recording.push({ frame, samples: Int16Array.from(samples) });
        this.node.port.postMessage({ type: 'samples', frame, samples: data }, [data.buffer]);
        this.sentUpTo = Math.max(this.sentUpTo, frame + samples.length);
        this.restLater();
      },
      cut() {
        if (!this.node) return;
        if (this.cuts) this.cuts.push(this.clock());
        this.node.port.postMessage({ type: 'cut' });
        this.sentUpTo = Math.min(this.sentUpTo, this.clock());
        this.restLater();
      },
      setMuted(muted) {
        this.muted = muted;
        soundButton.setAttribute('aria-pressed', muted ? 'false' : 'true');
        try {
          localStorage.setItem('kx590.sound', muted ? 'off' : 'on');
        } catch {
          // storage refused (a private window): remembered for this visit only
        }
        if (muted) {
          // What was sent and has not sounded goes; the program's tune goes on silent.
          this.cut();
        } else if (state === 'running' || state === 'starting') {
          this.start();
        }
      },
      async report() {
        if (!this.node) return null;
        // A resting worklet answers once woken.
        if (this.context.state !== 'running') {
          this.resting = false;
          await this.context.resume().catch(() => {});
          this.restLater();
        }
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
      state: () => (sound.context ? sound.context.state : 'none'),
    };
    try {
      sound.muted = localStorage.getItem('kx590.sound') === 'off';
    } catch {
      // no storage: sound on
    }
    soundButton.setAttribute('aria-pressed', sound.muted ? 'false' : 'true');
    soundButton.addEventListener('click', () => sound.setMuted(!sound.muted));

    // Full screen: the whole display for the screen, and on a phone the landscape way round where
    // the browser allows the lock (in full screen only, as browsers have it).
    if (document.fullscreenEnabled && document.documentElement.requestFullscreen) {
      fullscreenButton.hidden = false;
      fullscreenButton.addEventListener('click', () => {
        if (document.fullscreenElement) {
          document.exitFullscreen().catch(() => {});
          return;
        }
        document.documentElement.requestFullscreen({ navigationUI: 'hide' }).then(() => {
          if (touchFirst && screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
          return undefined;
        }).catch(() => {});
      });
      document.addEventListener('fullscreenchange', () => {
        fullscreenButton.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
        layout.later();
      });
    }

    // Help: the keys of each screen and the English of the Russian texts.
    let helpReturn = null;
    function openHelp() {
      helpReturn = document.activeElement;
      helpPanel.hidden = false;
      helpButton.setAttribute('aria-expanded', 'true');
      helpClose.focus();
    }
    function closeHelp() {
      helpPanel.hidden = true;
      helpButton.setAttribute('aria-expanded', 'false');
      const back = helpReturn && document.contains(helpReturn) && helpReturn !== document.body ? helpReturn : null;
      if (state === 'running' && (back === term.textarea || (!back && !touchFirst))) {
        term.focus();
      } else if (back) {
        back.focus();
      } else {
        // On a touch screen the keys go on from the on-screen keys, the device keyboard down.
        helpClose.blur();
      }
    }
    helpButton.addEventListener('click', () => (helpPanel.hidden ? openHelp() : closeHelp()));
    helpClose.addEventListener('click', closeHelp);
    // Help first: while it is open Esc closes it wherever the focus is, and no key reaches the
    // program. Ctrl+. brings the keys back to the screen from the page's buttons.
    document.addEventListener('keydown', (event) => {
      if (!helpPanel.hidden) {
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          closeHelp();
        } else if (terminalFocused()) {
          event.preventDefault();
          event.stopPropagation();
        }
        return;
      }
      if (state === 'running' && isLeaveKey(event) && !terminalFocused()) {
        event.preventDefault();
        event.stopPropagation();
        term.focus();
      }
    }, true);

    // What a screen reader hears: the screen's rows as text, rows that change read out as they
    // change, and the menu's highlighted entry when the bar moves (a change of colour only).
    const entriesInEnglish = ['Celsius to Kelvin', 'Celsius to Fahrenheit', 'Celsius to Réaumur', 'Kelvin to Celsius',
      'Kelvin to Fahrenheit', 'Kelvin to Réaumur', 'Fahrenheit to Celsius', 'Fahrenheit to Kelvin',
      'Fahrenheit to Réaumur', 'Réaumur to Celsius', 'Réaumur to Kelvin', 'Réaumur to Fahrenheit'];
    const screenText = document.createElement('div');
    screenText.id = 'screen-text';
    screenText.className = 'only-heard';
    screenText.lang = 'ru';
    screenText.setAttribute('role', 'region');
    screenText.setAttribute('aria-label', 'Screen text');
    const rowElements = [];
    for (let y = 0; y < 25; y++) rowElements.push(screenText.appendChild(document.createElement('div')));
    machine.appendChild(screenText);
    const heard = { rows: new Array(25).fill(''), bar: '' };
    const barColour = 0xaaaaaa;
    function highlighted(line, cell) {
      let text = '';
      for (let x = 0; x < 80; x++) {
        line.getCell(x, cell);
        if (!cell.isBgDefault() && cell.getBgColor() === barColour && cell.getFgColor() === 0) text += cell.getChars() || ' ';
        else if (text) break;
      }
      return text.trim();
    }
    function hearScreen() {
      if (state === 'loading' || state === 'ready') return;
      const buffer = term.buffer.active;
      const cell = buffer.getNullCell();
      const said = [];
      let bar = '';
      for (let y = 0; y < 25; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        const text = line.translateToString(true);
        if (text !== heard.rows[y]) {
          let from = 0;
          const old = heard.rows[y];
          while (from < text.length && from < old.length && text[from] === old[from]) from++;
          const added = text.slice(from).trim();
          if (added) said.push(added);
          heard.rows[y] = text;
          rowElements[y].textContent = text;
        }
        if (!bar) bar = highlighted(line, cell);
      }
      let entry = null;
      if (bar && bar !== heard.bar) {
        const number = Number.parseInt(bar, 10);
        // An English run's entries are English already: no gloss.
        entry = { bar, english: screenText.lang === 'ru' && entriesInEnglish[number - 1] };
      }
      heard.bar = bar;
      if (said.length || entry) announce(entry, said);
    }
    // The highlighted entry first (with its English), then the text the frame added: a new menu
    // names its entry before it is read as a whole. The region is in the screens' language; a Russian
    // run's English gloss is marked.
    function announce(entry, said) {
      const parts = [];
      if (entry) {
        parts.push(document.createTextNode(entry.bar));
        if (entry.english) {
          const english = document.createElement('span');
          english.lang = 'en';
          english.textContent = `(${entry.english})`;
          parts.push(document.createTextNode(' '), english);
        }
      }
      for (const text of said) {
        if (text === (entry && entry.bar)) continue;
        if (parts.length) parts.push(document.createTextNode('\n'));
        parts.push(document.createTextNode(text));
      }
      announcer.replaceChildren(...parts);
    }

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
      audioStarting: () => sound.coming(),
      audioRate: () => sound.rate(),
      playSamples: (samples, frame) => sound.play(samples, frame),
      cutSamples: () => sound.cut(),
    };

    function rendered() {
      hearScreen();
      if (!splashPending) return;
      splashPending = false;
      kx590.timings.splash = performance.now();
    }

    function fail(error) {
      state = 'failed';
      kx590.status = 'failed';
      overlay.hidden = false;
      overlay.textContent = 'The converter could not run.';
      // Opened as a file, the browser will not load the wasm: the site must be served.
      const hint = window.location.protocol === 'file:'
        ? ' Serve the folder: python3 -m http.server -d build-web --bind 127.0.0.1 8000, then open http://127.0.0.1:8000/'
        : '';
      setStatus(`The converter could not run: ${error && error.message ? error.message : error}.${hint}`);
    }

    let endShown = Infinity;
    function ended(status) {
      state = 'ended';
      blinker.shown = false;
      blinker.update();
      kx590.status = status;
      endShown = performance.now();
      setStatus(`The program has ended with exit status ${status}.`);
      again.hidden = false;
      if (helpPanel.hidden) again.focus();
    }

    // The longest NO87 value taken, as the longest environment string Linux passes to a program;
    // a longer one is cut there.
    const no87Limit = 131071;
    function no87Setting() {
      let value = new URLSearchParams(window.location.search).get('NO87');
      runNote = '';
      if (value !== null && value.length > no87Limit) {
        let end = no87Limit;
        const last = value.charCodeAt(end - 1);
        if (last >= 0xd800 && last < 0xdc00) end--;  // not half a character
        runNote = ` The NO87 value in the address (${value.length} characters) is cut to its first ${end}.`;
        value = value.slice(0, end);
      }
      return value;
    }

    async function start(event) {
      if (state === 'loading') {
        // Taken now, run once the program is instantiated; the sound may start only within the
        // gesture, so it starts here.
        if (pendingStart) return;
        pendingStart = { event };
        sound.start();
        overlay.textContent = 'Starting\u2026';
        setStatus('Starting\u2026');
        return;
      }
      if (state !== 'ready' && state !== 'ended') return;
      state = 'starting';
      pendingStart = null;
      const { ready, shown, soundPrepared } = kx590.timings;
      kx590.timings = { ready, shown, soundPrepared, gesture: event ? event.timeStamp : performance.now() };
      // Within the gesture: the audio context may start only here. The program does not wait for
      // it; its tune does, a little (web/web_player.hpp).
      sound.start();
      overlay.hidden = true;
      again.hidden = true;
      input.clear();
      heard.bar = '';
      if (!term) {
        try {
          await terminalOpening;
        } catch {
          return;  // said by fail()
        }
      }
      if (touchFirst && event && event.type !== 'keydown' && !(event.target && event.target.id === 'type-button')) {
        // On a touch screen the device keyboard comes up only when asked for.
        if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
      } else {
        term.focus();
      }
      state = 'running';
      kx590.status = 'running';
      const no87 = no87Setting();
      showFocus();
      kx590.timings.started = performance.now();
      try {
        // The screens' language (language.js), for the run and for what a screen reader hears.
        const english = window.kx590Language ? window.kx590Language.english()
                                              : new URLSearchParams(window.location.search).get('lang') === 'en';
        screenText.lang = announcer.lang = english ? 'en' : 'ru';
        ended(await program.ccall('kx590_run', 'number', ['string', 'number'], [no87, english ? 1 : 0], { async: true }));
      } catch (error) {
        fail(error);
      }
    }

    // Any key starts the program, but browser shortcuts, keys pressed alone, Tab (which goes
    // through the page's buttons) and keys for the page's own buttons stay theirs.
    const startsProgram = (event) => event.type === 'keydown'
      ? !(event.key in alone || event.ctrlKey || event.altKey || event.metaKey || event.key === 'Escape' || event.key === 'Tab' ||
          (event.target.closest && event.target.closest('button:not(#overlay), a, #help')))
      : !(event.target.closest && event.target.closest('button:not(#overlay), a, #help'));
    document.addEventListener('keydown', (event) => {
      if (state !== 'ready' && state !== 'loading') return;
      if (!startsProgram(event)) return;
      event.preventDefault();
      event.stopPropagation();
      start(event);
    }, true);
    overlay.addEventListener('click', (event) => start(event));
    again.addEventListener('click', (event) => {
      // Enter or Space on the button starts again only when pressed after the end: the key that
      // ended the run (its keyup, or its keypress) must not start the next one.
      if (event.detail === 0 && lastKeyDown < endShown) return;
      start(event);
    });
    window.addEventListener('error', (event) => {
      if (state === 'running') fail(event.error || event.message);
    });

    // Offline: the service worker keeps the whole site, once the page is ready. A visit served
    // from the copy of an older build finds the new one as the worker is registered; once the new
    // copy is complete and takes the page over, a page not yet started loads again, so that it runs
    // the new build's files alone (one started goes on with the old ones, all of them).
    function keepOffline() {
      if (!('serviceWorker' in navigator) || !window.isSecureContext || !/^https?:$/.test(window.location.protocol)) return;
      const container = navigator.serviceWorker;
      if (container.controller) {
        container.addEventListener('controllerchange', () => {
          if ((state === 'ready' || state === 'loading') && !pendingStart) window.location.reload();
          else runNote = ' A new version is installed; it runs on the next visit.';
        });
      }
      container.register('service_worker.js').then(() => container.ready)
        .then(() => { kx590.offline = true; })
        .catch(() => {});
    }

    moduleArgs.page = page;
    // A gesture made before the page was set up.
    if (early && startsProgram(early)) start(early);
    early = null;
    loading.then((module) => {
      program = module;
      state = 'ready';
      kx590.status = 'ready';
      kx590.timings.ready = performance.now();
      const prompt = touchFirst ? 'Tap or press a key to start' : 'Press a key or click to start';
      overlay.textContent = prompt;
      setStatus(`${prompt}.`);
      if (!pendingStart && helpPanel.hidden && (document.activeElement === null || document.activeElement === document.body)) {
        overlay.focus();
      }
      // The terminal after the frame that shows the prompt (or soon, in a tab not shown).
      terminalOpening = new Promise((resolve) => {
        requestAnimationFrame(() => setTimeout(resolve, 0));
        setTimeout(resolve, 100);
      }).then(() => {
        kx590.timings.shown = performance.now();
        return loadTerminal();
      });
      if (pendingStart) start(pendingStart.event);
      // After the terminal, not before: the sound (unless muted) and the offline copy.
      terminalOpening.then(() => setTimeout(() => {
        if (!sound.muted && state === 'ready') sound.prepare();
        keepOffline();
      }, 0), fail);
    }, fail);
  }
})();
