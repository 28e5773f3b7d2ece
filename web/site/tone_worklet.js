// The sound of the page: plays the samples the program sends, each at its own frame of the
// audio clock, and silence where it has none. A frame whose moment has passed is not played.
class ToneSink extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];  // { frame, samples }, in frame order
    this.played = 0;   // frames of sound output so far, and how many of them were not silent
    this.audible = 0;
    this.late = 0;     // frames that came after their moment
    this.recording = null;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.type === 'samples') {
      const end = message.frame + message.samples.length;
      if (end <= currentFrame) {
        this.late += message.samples.length;
        return;
      }
      this.chunks.push({ frame: message.frame, samples: message.samples });
    } else if (message.type === 'cut') {
      this.chunks = [];
    } else if (message.type === 'record') {
      // Each block with its frame: a browser short of time may skip blocks, the clock going on.
      this.recording = message.on ? { frames: [], blocks: [] } : null;
    } else if (message.type === 'report') {
      const report = { played: this.played, audible: this.audible, late: this.late };
      if (this.recording) report.recording = this.recording;
      this.port.postMessage(report);
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const start = currentFrame;
    const end = start + out.length;
    out.fill(0);
    while (this.chunks.length && this.chunks[0].frame + this.chunks[0].samples.length <= start) this.chunks.shift();
    for (const chunk of this.chunks) {
      if (chunk.frame >= end) break;
      const from = Math.max(start, chunk.frame);
      const to = Math.min(end, chunk.frame + chunk.samples.length);
      for (let f = from; f < to; f++) out[f - start] = chunk.samples[f - chunk.frame];
    }
    for (let i = 0; i < out.length; i++) if (out[i] !== 0) this.audible++;
    this.played += out.length;
    if (this.recording) {
      this.recording.frames.push(start);
      this.recording.blocks.push(out.slice());
    }
    return true;
  }
}

registerProcessor('kx590-tone-sink', ToneSink);
