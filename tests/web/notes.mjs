// The notes in a recording of the tune, measured from the samples alone, as the terminal's
// sound tests measure a WAV file (tests/support/wav_analysis): sound told from silence by
// level, one note from the next by the spacing of zero crossings, a change of pitch placed where
// the two notes' phase lines meet.

const soundThreshold = 0.02;  // of full scale
const silenceSeconds = 0.001;
const samePitch = 0.03;       // a semitone is 6%
const minCrossings = 4;

function soundSpans(x, minSilence) {
  const spans = [];
  let i = 0;
  while (i < x.length) {
    while (i < x.length && Math.abs(x[i]) <= soundThreshold) i++;
    if (i === x.length) break;
    const span = { begin: i, end: i + 1 };
    let quiet = 0;
    for (; i < x.length && quiet < minSilence; i++) {
      if (Math.abs(x[i]) > soundThreshold) {
        quiet = 0;
        span.end = i + 1;
      } else {
        quiet++;
      }
    }
    spans.push(span);
  }
  return spans;
}

function zeroCrossings(x, span) {
  const out = [];
  let last = span.begin;
  for (let i = span.begin; i < span.end; i++) {
    if (x[i] === 0) continue;
    if (x[last] !== 0 && (x[last] > 0) !== (x[i] > 0)) {
      const a = x[last];
      const b = x[i];
      out.push(last + (a / (a - b)) * (i - last));
    }
    last = i;
  }
  return out;
}

function fit(t, first, last) {
  const count = last - first + 1;
  let meanT = 0;
  let meanN = 0;
  for (let k = first; k <= last; k++) meanT += t[k], meanN += k;
  meanT /= count;
  meanN /= count;
  let stt = 0;
  let stn = 0;
  for (let k = first; k <= last; k++) {
    stt += (t[k] - meanT) * (t[k] - meanT);
    stn += (t[k] - meanT) * (k - meanN);
  }
  const slope = stn / stt;
  return { offset: meanN - slope * meanT, slope };
}

// Samples in [-1, 1]; notes as { onset, length } in seconds from the first sample, and hz.
export function findNotes(x, rate) {
  const notes = [];
  const minSilence = Math.max(1, Math.round(silenceSeconds * rate));
  for (const span of soundSpans(x, minSilence)) {
    const t = zeroCrossings(x, span);
    const runs = [];
    let run = { first: 0, last: 0 };
    let mean = 0;
    for (let k = 1; k < t.length; k++) {
      const half = t[k] - t[k - 1];
      if (run.last === run.first || Math.abs(half - mean) <= samePitch * mean) {
        const n = run.last - run.first;
        mean = (mean * n + half) / (n + 1);
        run.last = k;
      } else {
        if (run.last - run.first + 1 >= minCrossings) runs.push(run);
        run = { first: k, last: k };
        mean = 0;
      }
    }
    if (t.length && run.last - run.first + 1 >= minCrossings) runs.push(run);
    const lines = runs.map((r) => fit(t, r.first, r.last));
    const firstNote = notes.length;
    for (let i = 0; i < runs.length; i++) {
      let onset = span.begin;
      if (i > 0) {
        onset = (lines[i].offset - lines[i - 1].offset) / (lines[i - 1].slope - lines[i].slope);
      } else {
        const cycleStart = (-1 - lines[0].offset) / lines[0].slope;
        if (runs[0].first === 0 && cycleStart <= onset && cycleStart >= onset - 1 / lines[0].slope) onset = cycleStart;
      }
      notes.push({ onset: onset / rate, length: 0, hz: (lines[i].slope * rate) / 2 });
    }
    for (let i = firstNote; i < notes.length; i++) {
      const end = i + 1 < notes.length ? notes[i + 1].onset : span.end / rate;
      notes[i].length = end - notes[i].onset;
    }
  }
  return notes;
}

const tickSeconds = 2048 / 1193180;

// The 28 notes of the start-up tune: pitch, onset from the first note, length.
export function startUpTune() {
  const hz = [392, 587, 740, 784, 587, 740, 784];
  const ticks = [132, 132, 132, 265, 132, 132, 132];
  const out = [];
  let at = 0;
  for (let i = 0; i < 28; i++) {
    const sharp = i >= 14 && (i % 7 === 1 || i % 7 === 4);  // D sharp in the last two calls
    out.push({ hz: sharp ? 622 : hz[i % 7], onset: at * tickSeconds, length: ticks[i % 7] * tickSeconds });
    at += ticks[i % 7];
  }
  return out;
}
