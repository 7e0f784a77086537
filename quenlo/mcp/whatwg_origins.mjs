// The Origin check against Node's WHATWG URL parser, which is how browsers build the field.
// A generated corpus of origins (fixed seed, printed on failure) goes to origin_decisions; each
// decision must be the oracle's: admitted exactly when the URL parser reads a loopback host
// (localhost, 127.0.0.1, [::1]) and the field, in any case, is that origin as a browser writes
// it, "scheme://host[:port]", with a port of 1-65535 (the default port may be written).
// Usage: node whatwg_origins.mjs DECISIONS [COUNT] [SEED].
import { spawnSync } from 'node:child_process';

const [decisions, countArg, seedArg] = process.argv.slice(2);
const count = Number(countArg ?? 20000);
const seed = Number(seedArg ?? 20270102);

// mulberry32: small, seeded, the same on every machine.
function random(state) {
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const rng = random(seed);
const pick = (list) => list[Math.floor(rng() * list.length)];

const schemes = ['http', 'https', 'HTTP', 'HtTpS', 'ws', 'wss', 'vscode-webview',
  'chrome-extension', 'app', 'a+b.c-d', '1http', 'ht_tp', ''];
const loopback = ['localhost', 'LOCALHOST', 'LocalHost', '127.0.0.1', '[::1]'];
const hosts = [...loopback, ...loopback, ...loopback, '[0:0:0:0:0:0:0:1]',
  '[::ffff:127.0.0.1]', '127.0.0.1.evil.example', '127.0.0.1.nip.io', '127.0.0.1x', '[::1].evil',
  'localhost.', 'localhost.evil', 'evil.example', 'evil-localhost', '127.0.0.2', '127.1',
  '0x7f.0.0.1', '2130706433', '0177.0.0.1', '0.0.0.0', '[::2]', 'local%68ost', 'user@localhost',
  'localhost@evil.example', 'u:p@127.0.0.1', 'xn--lcalhost-9za', '', '[', ']', '[::1'];
const ports = ['', '', '', ':80', ':443', ':8080', ':1', ':65535', ':0', ':65536', ':', ':08080',
  ':+80', ':80:80', ':99999', ':6274'];
const tails = ['', '', '', '', '/', '/path', '?q', '#f', ' ', '.', '\t', '\\', '/..'];
const alphabet = 'aAlLhH0179.:/@[]%#?\\ \t-_+~';

function generate() {
  let text = pick(schemes) + pick(['://', '://', '://', '://', ':/', ':', '///']) + pick(hosts) +
    pick(ports) + (rng() < 0.5 ? '' : pick(tails));
  // Some are mutated at random places.
  for (let edits = rng() < 0.4 ? 1 + Math.floor(rng() * 3) : 0; edits > 0; --edits) {
    const at = Math.floor(rng() * (text.length + 1));
    const c = alphabet[Math.floor(rng() * alphabet.length)];
    const kind = rng();
    if (kind < 0.4) text = text.slice(0, at) + c + text.slice(at);
    else if (kind < 0.7) text = text.slice(0, at) + text.slice(at + 1);
    else text = text.slice(0, at) + c + text.slice(at + 1);
  }
  return text;
}

const defaultPorts = { 'http:': '80', 'https:': '443', 'ws:': '80', 'wss:': '443' };
function oracle(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  // A host of a scheme the standard does not know is kept as written: compare it in any case.
  const host = url.hostname.toLowerCase();
  if (!['localhost', '127.0.0.1', '[::1]'].includes(host) || url.port === '0') {
    return false;
  }
  const base = url.protocol + '//' + host;
  const written = [url.port ? base + ':' + url.port : base];
  if (!url.port && defaultPorts[url.protocol]) {
    written.push(base + ':' + defaultPorts[url.protocol]);
  }
  return written.includes(text.toLowerCase());
}

// file: URLs have no host a browser would send (their origin is "null"): left out.
const corpus = [];
while (corpus.length < count) {
  const text = generate();
  if (!text.toLowerCase().startsWith('file:')) corpus.push(text);
}
const input = corpus.map((t) => Buffer.from(t, 'utf8').toString('hex')).join('\n') + '\n';
const run = spawnSync(decisions, { input, maxBuffer: 1 << 26 });
if (run.status !== 0) {
  console.error(`origin_decisions failed: ${run.status} ${run.stderr}`);
  process.exit(1);
}
const answers = run.stdout.toString().trim().split('\n');
let differ = 0;
let admitted = 0;
corpus.forEach((text, i) => {
  const want = oracle(text);
  admitted += want ? 1 : 0;
  if ((answers[i] === '1') !== want) {
    if (++differ <= 20) {
      console.log(`differs: ${JSON.stringify(text)}: quenlo ${answers[i] === '1' ? 'admits' : 'refuses'}, WHATWG ${want ? 'admits' : 'refuses'}`);
    }
  }
});
const distinct = new Set(corpus).size;
console.log(`${corpus.length} origins (${distinct} distinct), ${admitted} admitted, ${differ} differ (seed ${seed})`);
process.exit(differ === 0 && answers.length === corpus.length ? 0 : 1);
