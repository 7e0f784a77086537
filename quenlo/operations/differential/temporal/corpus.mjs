// What the comparisons with Temporal share: a seeded random source (xorshift32, so that a seed
// names its corpus) and the zone names of the system's database.
import { readFileSync } from "node:fs";

export function randomSource(seed) {
  let state = seed >>> 0 || 1;
  const random = () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 4294967296;
  };
  const pick = (items) => items[Math.floor(random() * items.length)];
  const between = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
  return { random, pick, between };
}

export function systemZones() {
  const zones = [];
  for (const line of readFileSync("/usr/share/zoneinfo/tzdata.zi", "utf8").split("\n")) {
    const f = line.split(/\s+/);
    if (f[0] === "Z") zones.push(f[1]);
    if (f[0] === "L") zones.push(f[2]);
  }
  return zones.filter((z) => z !== "Factory");
}

export const FIRST = -62135596800;  // 0001-01-01T00:00:00Z
export const LAST = 253402300799;   // 9999-12-31T23:59:59Z
